/*
 * Turns a request's list of paths into frames no longer than kMaxFrameBytes, and reads such frames
 * back from a byte stream that arrives in arbitrary pieces. The Encoder walks the paths once in
 * its constructor and records where each frame ends and the total byte count, so frame(i) can
 * build any frame on demand. The Decoder is a small state machine. take() fills one buffer up to
 * wanted() bytes, readHeader() checks the magic, kind and length before any body byte is held, and
 * decodeBody() splits the body into paths. takeFrame() hands the frame over and starts on the next
 * header, while fail() makes Malformed permanent and drops everything held.
 */
#include "platform/instance/codec/InstanceCodec.h"

#include <QtEndian>

#include <algorithm>

namespace platform::InstanceCodec {

namespace {

/// Appends `value` to `bytes`, big-endian.
template <typename T> void append(QByteArray& bytes, T value)
{
    // Grows the array by exactly sizeof(T) and writes into the new tail, so a quint8 adds one byte
    // and a quint32 adds four.
    const qsizetype at = bytes.size();
    bytes.resize(at + qsizetype(sizeof(T)));
    qToBigEndian<T>(value, bytes.data() + at);
}

void appendPath(QByteArray& bytes, const QString& path)
{
    // The prefix counts bytes, not units: a three-unit path gets the prefix 6, followed by 6 bytes
    // of UTF-16.
    append(bytes, quint32(2 * path.size()));
    const qsizetype at = bytes.size();
    bytes.resize(at + 2 * path.size());
    qToBigEndian<char16_t>(path.utf16(), path.size(), bytes.data() + at);
}

void appendHeader(QByteArray& bytes, Kind kind, qint64 bodyBytes)
{
    append(bytes, kMagic);
    append(bytes, quint8(kind));
    // The body length is narrowed to 32 bits, the width readHeader reads back.
    append(bytes, quint32(bodyBytes));
}

qint64 bodyBytes(const QStringList& paths, qsizetype begin, qsizetype end)
{
    // Uses the same measure as the Encoder's split, so the header's length matches exactly what
    // appendPath then writes.
    qint64 bytes = 0;
    for (qsizetype i = begin; i < end; ++i)
        bytes += encodedSize(paths.at(i));
    return bytes;
}

}  // namespace

qint64 encodedSize(const QString& path)
{
    // Four bytes of length prefix plus two per UTF-16 unit, so an empty path still takes 4 bytes.
    return kPathHeaderBytes + 2 * qint64(path.size());
}

Encoder::Encoder(Kind request, const QStringList& paths) : m_request(request), m_paths(paths)
{
    // A frame takes paths up to kMaxFrameBytes, and at least one.
    qint64 frame = kHeaderBytes;
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        const qint64 size = encodedSize(m_paths.at(i));
        // A path always goes into an empty frame, even one too long for it. Example with 600
        // 000-byte paths: the first makes frame 600 009; the second would pass 1 048 576, so frame
        // 0 ends at index 1.
        if (frame > kHeaderBytes && frame + size > kMaxFrameBytes) {
            m_ends.append(i);
            m_totalBytes += frame;
            frame = kHeaderBytes;
        }
        frame += size;
    }
    // The last frame is always closed, so an empty list still gives one frame of header only (9
    // bytes), which is how a Raise request is sent.
    m_ends.append(m_paths.size());
    m_totalBytes += frame;
}

QByteArray Encoder::frame(qsizetype index) const
{
    // A frame's paths run from the previous frame's end up to its own, and index must be below
    // frameCount().
    const qsizetype begin = index == 0 ? 0 : m_ends.at(index - 1);
    const qsizetype end = m_ends.at(index);
    const qint64 body = bodyBytes(m_paths, begin, end);
    QByteArray bytes;
    bytes.reserve(kHeaderBytes + body);
    // Only the last frame carries the request's kind, and every earlier one is MorePaths.
    appendHeader(bytes, index + 1 == m_ends.size() ? m_request : Kind::MorePaths, body);
    for (qsizetype i = begin; i < end; ++i)
        appendPath(bytes, m_paths.at(i));
    return bytes;
}

// Neither splits nor checks the size: all paths go into one frame, however long.
QByteArray encodeFrame(Kind kind, const QStringList& paths)
{
    QByteArray bytes;
    appendHeader(bytes, kind, bodyBytes(paths, 0, paths.size()));
    for (const QString& path : paths)
        appendPath(bytes, path);
    return bytes;
}

qsizetype Decoder::wanted() const
{
    switch (m_state) {
    case State::Header: return kHeaderBytes - m_bytes.size();
    // Counts down against the buffer: with a 20-byte body and 12 bytes held, it wants 9 + 20 − 12
    // = 17.
    case State::Body: return kHeaderBytes + m_bodyBytes - m_bytes.size();
    case State::Whole:
    case State::Malformed: break;
    }
    return 0;
}

qsizetype Decoder::take(QByteArrayView bytes)
{
    // Never takes past the current frame, so the next frame's bytes stay with the caller; in Whole
    // or Malformed nothing is taken.
    const qsizetype taken = std::min(bytes.size(), wanted());
    m_bytes.append(bytes.first(taken));
    if (m_state == State::Header && m_bytes.size() == kHeaderBytes)
        readHeader();
    // A zero-length body (a Raise) is already complete once readHeader returns, so it is decoded
    // in the same call.
    if (m_state == State::Body && m_bytes.size() == kHeaderBytes + m_bodyBytes)
        decodeBody();
    return taken;
}

Frame Decoder::takeFrame()
{
    Frame frame = std::move(m_frame);
    m_frame = {};
    // When no frame is whole, an empty Open frame comes back and the state is left as it was.
    if (m_state == State::Whole)
        m_state = State::Header;
    return frame;
}

void Decoder::readHeader()
{
    const char* const header = m_bytes.constData();
    if (qFromBigEndian<quint32>(header) != kMagic)
        return fail(QStringLiteral("the stream does not start a frame"));
    const quint8 kind = quint8(header[4]);
    if (kind != quint8(Kind::Open) && kind != quint8(Kind::Raise) && kind != quint8(Kind::MorePaths))
        return fail(QStringLiteral("a frame of unknown kind %1").arg(kind));
    const quint32 body = qFromBigEndian<quint32>(header + 5);
    // The length is refused from the header alone, with only nine bytes buffered.
    if (body > quint32(kMaxFrameBytes - kHeaderBytes))
        return fail(QStringLiteral("a frame of %1 bytes, more than %2").arg(kHeaderBytes + qint64(body)).arg(kMaxFrameBytes));
    m_kind = Kind(kind);
    if (m_kind == Kind::Raise && body != 0)
        return fail(QStringLiteral("a request to come to the front that carries paths"));
    if (m_kind == Kind::MorePaths && body == 0)
        return fail(QStringLiteral("a frame of more paths that carries none"));
    m_bodyBytes = qsizetype(body);
    m_bytes.reserve(kHeaderBytes + m_bodyBytes);
    m_state = State::Body;
}

void Decoder::decodeBody()
{
    const char* at = m_bytes.constData() + kHeaderBytes;
    const char* const end = m_bytes.constData() + m_bytes.size();
    QStringList paths;
    // Each path is a 4-byte count and that many bytes; the loop ends exactly at the body's end or
    // fails.
    while (at != end) {
        if (end - at < kPathHeaderBytes)
            return fail(QStringLiteral("a frame ends inside the length of a path"));
        const quint32 bytes = qFromBigEndian<quint32>(at);
        at += kPathHeaderBytes;
        // Compared with what remains after the prefix, so a huge count cannot move `at` past
        // `end`.
        if (bytes > quint32(end - at))
            return fail(QStringLiteral("a path of %1 bytes runs past the end of its frame").arg(bytes));
        if (bytes % 2 != 0)
            return fail(QStringLiteral("a path of an odd number of bytes (%1)").arg(bytes));
        QString path(qsizetype(bytes / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(at, path.size(), path.data());
        paths.append(std::move(path));
        at += bytes;
    }
    m_frame = Frame {m_kind, std::move(paths)};
    m_state = State::Whole;
    // The frame's bytes are let go once it is decoded: between frames the
    // decoder holds nothing.
    m_bytes = QByteArray();
}

void Decoder::fail(const QString& problem)
{
    // Dropping the buffer and any decoded frame leaves wanted() at 0, so no further bytes are
    // taken.
    m_state = State::Malformed;
    m_problem = problem;
    m_bytes = QByteArray();
    m_frame = {};
}

}  // namespace platform::InstanceCodec
