#include "platform/Ticks.h"

#include <QElapsedTimer>

namespace platform {

namespace {

qint64 monotonicTicks()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Start at one minute so a first tick is never 0 (0 means "no tick" to callers).
    return (clock.elapsed() + 60000) * 60 / 1000;
}

TickSource& source()
{
    static TickSource s;
    return s;
}

}  // namespace

qint64 Ticks()
{
    return source() ? source()() : monotonicTicks();
}

TickSource setTickSource(TickSource replacement)
{
    TickSource old = std::move(source());
    source() = std::move(replacement);
    return old;
}

}  // namespace platform
