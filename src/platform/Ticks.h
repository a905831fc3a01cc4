#pragma once
// The tick counter: sixtieths of a second from a monotonic clock
// (milliseconds x 60 / 1000). Tests install their own source.

#include <QtGlobal>

#include <functional>

namespace platform {

/// The current tick count.
qint64 Ticks();

/// Replaces the tick source (nothing restores the monotonic clock); returns the old one.
using TickSource = std::function<qint64()>;
TickSource setTickSource(TickSource source);

}  // namespace platform
