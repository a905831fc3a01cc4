#pragma once
// The frames that carry a later launch's request over the instance socket.
//
// A request is one or more frames. Each frame is a header of nine bytes
// (magic, kind, and the byte length of the body that follows, all numbers
// big-endian) and a body of paths, each a byte length and that many bytes of
// UTF-16 (big-endian). A long list of paths goes in several frames, all but
// the last of kind MorePaths; the last frame's kind is the request's.
//
// A frame is at most kMaxFrameBytes long, so a receiver knows from a frame's
// header whether it takes the frame before any of its body arrives, and
// holds at most one frame's bytes before it decodes them. It decodes each
// frame once, when the frame is whole, and then lets its bytes go.
//
// The codec knows nothing of sockets: what arrives in pieces is handed to
// the Decoder in whatever pieces it came.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform::InstanceCodec {

enum class Kind : quint8 {
    Open = 1,       ///< open the paths of this frame and of the frames before it
    Raise = 2,      ///< come to the front (the frame carries no paths)
    MorePaths = 3,  ///< paths of a request whose last frame follows
};

constexpr quint32 kMagic = 0x51504432;  // "QPD2"
constexpr qsizetype kHeaderBytes = 4 + 1 + 4;
constexpr qsizetype kMaxFrameBytes = 1024 * 1024;
constexpr qsizetype kPathHeaderBytes = 4;
/// The longest path, in UTF-16 code units, that fits in a frame.
constexpr qsizetype kMaxPathLength = (kMaxFrameBytes - kHeaderBytes - kPathHeaderBytes) / 2;

/// The bytes `path` takes in a frame's body.
qint64 encodedSize(const QString& path);

struct Frame {
    Kind kind = Kind::Open;
    QStringList paths;
    bool operator==(const Frame&) const = default;
};

/// A request as frames. Every path must be at most kMaxPathLength long.
class Encoder {
public:
    /// `request` is Open or Raise; a Raise request carries no paths.
    Encoder(Kind request, const QStringList& paths);

    /// The bytes of all frames together.
    qint64 totalBytes() const { return m_totalBytes; }
    qsizetype frameCount() const { return m_ends.size(); }
    /// Frame `index` (0 first) of the request.
    QByteArray frame(qsizetype index) const;

private:
    Kind m_request;
    QStringList m_paths;
    QList<qsizetype> m_ends;  ///< the index after each frame's last path
    qint64 m_totalBytes = 0;
};

/// The frame of `kind` that carries `paths` (a test's way to make frames of
/// its own; the Encoder splits a request).
QByteArray encodeFrame(Kind kind, const QStringList& paths);

/// Takes a stream of frames in pieces and decodes each frame once it is
/// whole. The first fault in the stream ends it: the decoder then stays
/// Malformed.
class Decoder {
public:
    enum class State {
        Header,     ///< reading a frame's header
        Body,       ///< the header is read (kind() and frameBytes() hold); reading the body
        Whole,      ///< a frame is whole: takeFrame()
        Malformed,  ///< the stream is not frames of this program (problem() says why)
    };

    State state() const { return m_state; }
    /// How many bytes the decoder takes next: the rest of the header or of
    /// the body; none while a frame waits to be taken or once malformed.
    qsizetype wanted() const;
    /// Takes bytes from the front of `bytes`, at most wanted() of them, and
    /// says how many it took.
    qsizetype take(QByteArrayView bytes);

    /// From the header on: the frame's kind and its length with the header.
    Kind kind() const { return m_kind; }
    qsizetype frameBytes() const { return kHeaderBytes + m_bodyBytes; }

    /// The whole frame; the decoder goes on to the next one.
    Frame takeFrame();
    QString problem() const { return m_problem; }

private:
    void readHeader();
    void decodeBody();
    void fail(const QString& problem);

    State m_state = State::Header;
    QByteArray m_bytes;  ///< the header, then the body, as far as it has come
    Kind m_kind = Kind::Open;
    qsizetype m_bodyBytes = 0;
    Frame m_frame;
    QString m_problem;
};

}  // namespace platform::InstanceCodec
