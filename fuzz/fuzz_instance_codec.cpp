// The decoder of the instance socket's frames over any stream of bytes: it
// decodes the same frames and meets the same fault whether the stream comes
// whole or in pieces of any size; it never takes a frame over the limit;
// every frame it decodes encodes back to exactly the bytes it came from; and
// the paths of the frames, sent again as one request, come back the same.

#include "FuzzSupport.h"

#include "platform/instance/codec/InstanceCodec.h"

#include <algorithm>

using namespace platform::InstanceCodec;

namespace {

struct Outcome {
    QList<Frame> frames;
    QList<qsizetype> ends;  ///< where each frame ends in the stream
    Decoder::State state = Decoder::State::Header;
    QString problem;
};

/// Decodes `bytes` in pieces whose sizes come from `pieceSizes` in turn
/// (none: all at once).
Outcome decode(const QByteArray& bytes, const QByteArray& pieceSizes)
{
    Outcome outcome;
    Decoder decoder;
    qsizetype at = 0;
    qsizetype piece = 0;
    while (at < bytes.size() && decoder.state() != Decoder::State::Malformed) {
        qsizetype size = bytes.size() - at;
        if (!pieceSizes.isEmpty())
            size = std::min<qsizetype>(size, 1 + quint8(pieceSizes.at(piece++ % pieceSizes.size())));
        const QByteArrayView view = QByteArrayView(bytes).sliced(at, size);
        qsizetype used = 0;
        while (used < view.size() && decoder.state() != Decoder::State::Malformed) {
            const qsizetype wanted = decoder.wanted();
            const qsizetype taken = decoder.take(view.sliced(used));
            FUZZ_CHECK(taken == std::min(wanted, view.size() - used), QStringLiteral("took %1").arg(taken));
            used += taken;
            if (decoder.state() == Decoder::State::Body || decoder.state() == Decoder::State::Whole)
                FUZZ_CHECK(decoder.frameBytes() <= kMaxFrameBytes, QString::number(decoder.frameBytes()));
            if (decoder.state() == Decoder::State::Whole) {
                outcome.frames.append(decoder.takeFrame());
                outcome.ends.append(at + used);
            }
        }
        at += used;
    }
    outcome.state = decoder.state();
    outcome.problem = decoder.problem();
    if (outcome.state == Decoder::State::Malformed)
        FUZZ_CHECK(decoder.wanted() == 0 && !outcome.problem.isEmpty(), outcome.problem);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const Outcome whole = decode(bytes, {});
    // The same stream, in pieces of 1 to 256 bytes drawn from its own bytes,
    // and byte by byte.
    for (const QByteArray& pieces : {bytes.right(16), QByteArray(1, '\0')}) {
        const Outcome split = decode(bytes, pieces.isEmpty() ? QByteArray(1, '\0') : pieces);
        FUZZ_CHECK(split.frames == whole.frames && split.ends == whole.ends && split.state == whole.state &&
                       split.problem == whole.problem,
                   QStringLiteral("in pieces: %1 frames, %2; whole: %3 frames, %4")
                       .arg(split.frames.size())
                       .arg(split.problem)
                       .arg(whole.frames.size())
                       .arg(whole.problem));
    }

    // Each frame encodes back to its own bytes, and keeps to the rules.
    QStringList paths;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < whole.frames.size(); ++i) {
        const Frame& frame = whole.frames.at(i);
        FUZZ_CHECK(encodeFrame(frame.kind, frame.paths) == bytes.sliced(begin, whole.ends.at(i) - begin),
                   QStringLiteral("frame %1 encodes to other bytes").arg(i));
        FUZZ_CHECK(frame.kind != Kind::Raise || frame.paths.isEmpty(), QString());
        FUZZ_CHECK(frame.kind != Kind::MorePaths || !frame.paths.isEmpty(), QString());
        paths += frame.paths;
        begin = whole.ends.at(i);
    }

    // Those paths as one request come back the same.
    const Encoder encoder(Kind::Open, paths);
    QByteArray request;
    for (qsizetype i = 0; i < encoder.frameCount(); ++i)
        request += encoder.frame(i);
    FUZZ_CHECK(request.size() == encoder.totalBytes(), QString());
    const Outcome back = decode(request, {});
    FUZZ_CHECK(back.state == Decoder::State::Header, back.problem);
    QStringList backPaths;
    for (qsizetype i = 0; i < back.frames.size(); ++i) {
        const Frame& frame = back.frames.at(i);
        FUZZ_CHECK(frame.kind == (i + 1 == back.frames.size() ? Kind::Open : Kind::MorePaths), QString());
        backPaths += frame.paths;
    }
    FUZZ_CHECK(backPaths == paths, QStringLiteral("%1 paths came back as %2").arg(paths.size()).arg(backPaths.size()));
    return 0;
}
