#pragma once
// The call stack of the running thread, one entry a line, innermost call
// first: the function's name (demangled where it can be) or, without a
// symbol, the module and address.

#include <QStringList>

namespace platform {

/// The calls leading here, without this function itself and the `skip`
/// innermost calls above it; at most `limit` entries.
QStringList CallStack(int skip = 0, int limit = 64);

}  // namespace platform
