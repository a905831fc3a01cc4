// The frames of the instance socket, without a socket: what comes whole, cut
// short, over the limit, spoiled, followed by garbage or split anywhere.

#include "platform/instance/codec/InstanceCodec.h"

#include <QtEndian>
#include <QtTest>

using namespace platform::InstanceCodec;

// Lets QVariant hold a Kind, so Kind can be a column in the data tables.
Q_DECLARE_METATYPE(platform::InstanceCodec::Kind)

namespace {

/// Big-endian bytes of `value`.
template <typename T> QByteArray bigEndian(T value)
{
    // Uninitialized is enough because qToBigEndian writes every byte.
    QByteArray bytes(qsizetype(sizeof(T)), Qt::Uninitialized);
    qToBigEndian<T>(value, bytes.data());
    return bytes;
}

// The header is the magic in 4 bytes, the kind in 1 and the body length in 4, 9 bytes in all. This
// overload can write any magic and any kind, including bad ones.
QByteArray header(quint32 magic, quint8 kind, quint32 bodyBytes)
{
    return bigEndian(magic) + bigEndian(kind) + bigEndian(bodyBytes);
}

QByteArray header(Kind kind, quint32 bodyBytes)
{
    return header(kMagic, quint8(kind), bodyBytes);
}

/// A path in a frame's body: its byte length, then UTF-16 big-endian.
QByteArray pathBytes(const QString& path)
{
    // The length counts bytes, 2 for each UTF-16 unit: "/a" gives a length of 4, then 4 bytes. A
    // character outside the BMP counts as two units.
    QByteArray bytes = bigEndian(quint32(2 * path.size()));
    for (const QChar c : path)
        bytes += bigEndian(char16_t(c.unicode()));
    return bytes;
}

/// What a decoder made of a stream.
struct Decoded {
    QList<Frame> frames;
    Decoder::State state = Decoder::State::Header;
    QString problem;
    // Counts the bytes up to and including the one that made the stream malformed, or the whole
    // stream when nothing went wrong.
    qsizetype taken = 0;  ///< bytes it took
};

/// Feeds `stream` to a decoder in pieces of `piece` bytes (0: all at once),
/// each piece as far as the decoder takes it.
Decoded decode(const QByteArray& stream, qsizetype piece = 0)
{
    // take may use less than it is offered, for example only the header at first, and in state
    // Whole it takes nothing until takeFrame. So the inner loop keeps offering the rest of the
    // piece and collects each frame as it becomes whole.
    Decoded decoded;
    Decoder decoder;
    qsizetype at = 0;
    while (at < stream.size() && decoder.state() != Decoder::State::Malformed) {
        // With 30 bytes and pieces of 7, the pieces end at 7, 14, 21, 28 and 30.
        const qsizetype end = piece == 0 ? stream.size() : std::min(stream.size(), at + piece);
        while (at < end && decoder.state() != Decoder::State::Malformed) {
            at += decoder.take(QByteArrayView(stream).sliced(at, end - at));
            if (decoder.state() == Decoder::State::Whole)
                decoded.frames.append(decoder.takeFrame());
        }
    }
    decoded.state = decoder.state();
    decoded.problem = decoder.problem();
    decoded.taken = at;
    return decoded;
}

QByteArray joined(const Encoder& encoder)
{
    QByteArray bytes;
    // Joins the frames in order into one stream.
    for (qsizetype i = 0; i < encoder.frameCount(); ++i)
        bytes += encoder.frame(i);
    return bytes;
}

/// `count` paths of `length` characters, each its own.
QStringList paths(int count, int length)
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        QString path = QStringLiteral("/notes/%1-").arg(i);
        // Pads "/notes/N-" with é up to length characters, or adds nothing if the prefix is
        // already that long. The index keeps the paths apart, and each é is one UTF-16 unit, so 2
        // bytes.
        path += QString(std::max<qsizetype>(length - path.size(), 0), u'\u00e9');
        list.append(path);
    }
    return list;
}

}  // namespace

class TestInstanceCodec : public QObject {
    Q_OBJECT
private slots:
    void aRequestComesBackAsItWasSent_data()
    {
        QTest::addColumn<Kind>("request");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("frames");
        QTest::newRow("one path") << Kind::Open << QStringList {"/home/me/Groceries.qpxml"} << 1;
        QTest::newRow("come to the front") << Kind::Raise << QStringList {} << 1;
        QTest::newRow("any characters, and an empty path")
            << Kind::Open << QStringList {"/n/\u00e9t\u00e9 \U0001F600.qpxml", "", "/a\nb"} << 1;
        // Each path is 4 + 140 = 144 bytes. One 1048576-byte frame holds 7281 of them after its
        // header, so 20000 paths need 3 frames.
        QTest::newRow("paths over several frames") << Kind::Open << paths(20000, 70) << 3;
        QTest::newRow("the longest path, twice")
            << Kind::Open << paths(2, int(kMaxPathLength)) << 2;
    }

    void aRequestComesBackAsItWasSent()
    {
        QFETCH(Kind, request);
        QFETCH(QStringList, sent);
        QFETCH(int, frames);
        const Encoder encoder(request, sent);
        QCOMPARE(encoder.frameCount(), frames);
        const QByteArray stream = joined(encoder);
        QCOMPARE(stream.size(), encoder.totalBytes());
        for (qsizetype i = 0; i < encoder.frameCount(); ++i)
            QVERIFY(encoder.frame(i).size() <= kMaxFrameBytes);

        const Decoded decoded = decode(stream);
        // After the last whole frame the decoder is back to waiting for a header.
        QCOMPARE(decoded.state, Decoder::State::Header);
        QCOMPARE(decoded.frames.size(), frames);
        QStringList received;
        for (qsizetype i = 0; i < decoded.frames.size(); ++i) {
            // Every frame but the last is MorePaths; only the last carries the kind of request,
            // which tells the receiver that the paths are complete.
            QCOMPARE(decoded.frames.at(i).kind, i + 1 == frames ? request : Kind::MorePaths);
            received += decoded.frames.at(i).paths;
        }
        QCOMPARE(received, sent);
    }

    void aStreamSplitAnywhereDecodesTheSame()
    {
        // Three frames; cut once at every place, and fed byte by byte.
        const QByteArray stream = encodeFrame(Kind::MorePaths, {"/a.qpxml", "/b \u00e9.qpxml"}) +
            encodeFrame(Kind::MorePaths, {""}) + encodeFrame(Kind::Open, {"/c.qpxml"});
        const Decoded whole = decode(stream);
        QCOMPARE(whole.frames.size(), 3);
        // Each cut gives two pieces, and each piece is fed until the decoder has taken all of it.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            Decoder decoder;
            QList<Frame> frames;
            for (const QByteArrayView piece : {QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut)}) {
                qsizetype at = 0;
                while (at < piece.size()) {
                    at += decoder.take(piece.sliced(at));
                    if (decoder.state() == Decoder::State::Whole)
                        frames.append(decoder.takeFrame());
                }
            }
            QCOMPARE(frames, whole.frames);
            QCOMPARE(decoder.state(), Decoder::State::Header);
        }
        QCOMPARE(decode(stream, 1).frames, whole.frames);
        QCOMPARE(decode(stream, 7).frames, whole.frames);
    }

    void aFrameOfTheLargestSizeFedByteByByteIsDecodedOnce()
    {
        // Decoded once, when whole: byte by byte costs no more than at once.
        const QByteArray frame = encodeFrame(Kind::Open, paths(1, int(kMaxPathLength)));
        // 9 bytes of header, 4 of length and 2 per character add up to kMaxFrameBytes - 1.
        QCOMPARE(frame.size(), kMaxFrameBytes - 1);  // the longest path leaves one odd byte over
        // Fed one byte at a time, yet it comes out as the same single frame.
        const Decoded decoded = decode(frame, 1);
        QCOMPARE(decoded.state, Decoder::State::Header);
        QCOMPARE(decoded.frames.size(), 1);
        QCOMPARE(decoded.frames.first().paths, paths(1, int(kMaxPathLength)));
    }

    void aStreamCutShortWaitsForTheRest()
    {
        // Every prefix of a stream: the frames whole in it, and no fault.
        const QByteArray first = encodeFrame(Kind::MorePaths, {"/a.qpxml"});
        const QByteArray stream = first + encodeFrame(Kind::Open, {"/b.qpxml", "/c.qpxml"});
        // Every proper prefix, the empty one included, must leave the decoder waiting, never
        // malformed.
        for (qsizetype length = 0; length < stream.size(); ++length) {
            const Decoded decoded = decode(stream.first(length));
            QVERIFY2(decoded.state == Decoder::State::Header || decoded.state == Decoder::State::Body,
                     qPrintable(decoded.problem));
            // The first frame is whole once the prefix reaches its full size.
            QCOMPARE(decoded.frames.size(), length < first.size() ? 0 : 1);
        }
    }

    void aBadFrameEndsTheStreamAtOnce_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("frames");       // decoded before the fault
        QTest::addColumn<int>("taken");        // bytes taken up to and with the fault
        QTest::addColumn<QString>("problem");
        const QByteArray valid = encodeFrame(Kind::Open, {"/a.qpxml"});
        // The body is one byte more than fits, so the frame is kMaxFrameBytes + 1 = 1048577 bytes.
        // It is refused from its header, and the 64 bytes after it are not taken.
        const QByteArray overLimit = header(Kind::Open, quint32(kMaxFrameBytes - kHeaderBytes + 1));
        // The decoder takes the full 9 bytes of header before it judges the magic, so taken is 9.
        QTest::newRow("not a frame") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 0 << 9
                                     << "the stream does not start a frame";
        QTest::newRow("the magic of another version")
            << header(0x51504431, 1, 0) << 0 << 9 << "the stream does not start a frame";
        QTest::newRow("a kind of no meaning") << header(kMagic, 9, 0) << 0 << 9 << "a frame of unknown kind 9";
        QTest::newRow("kind none") << header(kMagic, 0, 0) << 0 << 9 << "a frame of unknown kind 0";
        QTest::newRow("one byte over the limit, refused from its header")
            << overLimit + QByteArray(64, 'x') << 0 << 9 << "a frame of 1048577 bytes, more than 1048576";
        // 0xffffffff + 9 header bytes = 4294967304. The frame size in the message is counted past
        // 32 bits and does not wrap.
        QTest::newRow("four gigabytes announced")
            << header(Kind::MorePaths, 0xffffffff) << 0 << 9 << "a frame of 4294967304 bytes, more than 1048576";
        QTest::newRow("come to the front, with paths")
            << header(Kind::Raise, 12) + pathBytes("/a.qpxml").first(12) << 0 << 9
            << "a request to come to the front that carries paths";
        QTest::newRow("more paths, none in it")
            << header(Kind::MorePaths, 0) << 0 << 9 << "a frame of more paths that carries none";
        QTest::newRow("a path of an odd byte length")
            << header(Kind::Open, 4 + 3) + bigEndian(quint32(3)) + "abc" << 0 << 16
            << "a path of an odd number of bytes (3)";
        QTest::newRow("a path longer than its frame")
            << header(Kind::Open, 4 + 2) + bigEndian(quint32(4)) + "ab" << 0 << 15
            << "a path of 4 bytes runs past the end of its frame";
        QTest::newRow("the null string of a data stream")
            << header(Kind::Open, 4) + bigEndian(quint32(0xffffffff)) << 0 << 13
            << "a path of 4294967295 bytes runs past the end of its frame";
        QTest::newRow("a frame ending inside a path's length")
            << header(Kind::Open, 4 + 2 + 2) + pathBytes("/") + QByteArray(2, '\0') << 0 << 17
            << "a frame ends inside the length of a path";
        QTest::newRow("garbage after a valid frame")
            << valid + QByteArray("garbage after it") << 1 << valid.size() + 9 << "the stream does not start a frame";
        QTest::newRow("a frame over the limit after a valid one")
            << valid + overLimit << 1 << valid.size() + 9 << "a frame of 1048577 bytes, more than 1048576";
    }

    void aBadFrameEndsTheStreamAtOnce()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, frames);
        QFETCH(int, taken);
        QFETCH(QString, problem);
        // The same fault must come whether the stream is fed whole, byte by byte or in pieces of
        // 5.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(5)}) {
            const Decoded decoded = decode(stream, piece);
            QCOMPARE(decoded.state, Decoder::State::Malformed);
            QCOMPARE(decoded.problem, problem);
            QCOMPARE(decoded.frames.size(), frames);
            QCOMPARE(decoded.taken, taken);
        }
        // Once malformed, it takes nothing more.
        Decoder decoder;
        // The loop ends because every row in the table turns malformed.
        for (qsizetype at = 0; decoder.state() != Decoder::State::Malformed;) {
            at += decoder.take(QByteArrayView(stream).sliced(at));
            if (decoder.state() == Decoder::State::Whole)
                decoder.takeFrame();
        }
        QCOMPARE(decoder.wanted(), 0);
        // A malformed decoder refuses all input, even the whole stream fed again.
        QCOMPARE(decoder.take(stream), 0);
        QCOMPARE(decoder.state(), Decoder::State::Malformed);
    }

    void theHeaderTellsTheWholeSizeBeforeTheBody()
    {
        const QByteArray frame = encodeFrame(Kind::Open, {"/a.qpxml", "/b.qpxml"});
        Decoder decoder;
        QCOMPARE(decoder.wanted(), kHeaderBytes);
        // Offered the whole frame, it takes only the 9 header bytes and then knows the kind and
        // the full size.
        QCOMPARE(decoder.take(frame), kHeaderBytes);  // no more than the header at first
        QCOMPARE(decoder.state(), Decoder::State::Body);
        QCOMPARE(decoder.kind(), Kind::Open);
        // frameBytes counts the header as well as the body.
        QCOMPARE(decoder.frameBytes(), frame.size());
        QCOMPARE(decoder.wanted(), frame.size() - kHeaderBytes);
        QCOMPARE(decoder.take(QByteArrayView(frame).sliced(kHeaderBytes)), frame.size() - kHeaderBytes);
        QCOMPARE(decoder.state(), Decoder::State::Whole);
        QCOMPARE(decoder.wanted(), 0);
        // Nothing more is taken until takeFrame empties the decoder.
        QCOMPARE(decoder.take(frame), 0);  // nothing until the whole frame is taken
        QCOMPARE(decoder.takeFrame(), (Frame {Kind::Open, {"/a.qpxml", "/b.qpxml"}}));
        QCOMPARE(decoder.state(), Decoder::State::Header);
    }

    void theEncoderSplitsAtTheFrameLimit()
    {
        // Each frame holds as many paths as fit, at least one.
        const QStringList list = paths(5, 200000);  // 400,004 bytes each: two to a frame
        // 400004 bytes per path: two of them plus a header fit in 1048576 bytes, three do not. So
        // the frames hold 2, 2 and 1 paths.
        const Encoder encoder(Kind::Open, list);
        QCOMPARE(encoder.frameCount(), 3);
        QCOMPARE(encoder.totalBytes(), 3 * kHeaderBytes + 5 * (4 + 400000));
        QCOMPARE(decode(encoder.frame(0)).frames.first().paths, list.mid(0, 2));
        // The last frame holds the fifth path alone.
        QCOMPARE(decode(encoder.frame(2)).frames.first().paths, list.mid(4));
    }
};

// Runs the slots without creating an application object, since the codec needs no event loop.
QTEST_APPLESS_MAIN(TestInstanceCodec)

#include "tst_instancecodec.moc"
