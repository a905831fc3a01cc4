/*
 * Captures the current thread's return addresses with backtrace and turns them into text with
 * backtrace_symbols. Each line is then rewritten so that a mangled C++ name between '(' and '+' is
 * shown demangled.
 */
#include "platform/CallStack.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

/// One line of backtrace_symbols ("module(mangled+0x1f) [0x...]") made readable.
QString readable(const char* symbol)
{
    const QString line = QString::fromLocal8Bit(symbol);
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype plus = line.indexOf(QLatin1Char('+'), open);
    if (open < 0 || plus <= open + 1)
        return line;
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), std::free);
    // When demangling fails, for example on a plain C name such as main, the raw symbol text is
    // shown.
    if (status != 0 || !demangled)
        return QString::fromLocal8Bit(mangled);
    return QString::fromLocal8Bit(demangled.get());
}

}  // namespace

QStringList CallStack(int skip, int limit)
{
    constexpr int kMaxFrames = 128;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    QStringList stack;
    if (!symbols)
        return stack;
    // Frame 0 is CallStack itself, so the first frame kept is 1 + skip; for example, skip 2 starts
    // at frames[3].
    for (int i = 1 + skip; i < count && stack.size() < limit; ++i)
        stack << readable(symbols.get()[i]);
    return stack;
}

}  // namespace platform
