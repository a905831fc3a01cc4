#pragma once
// Turning user text (a note title) into a file name the file system accepts.

#include <QString>

namespace platform {

/// The longest file name, in bytes of UTF-8, that Linux file systems take.
inline constexpr int kMaxFileNameBytes = 255;

/// A file name made of a stem taken from user text and a fixed suffix
/// (".qpxml", "001.qpxml", ...): "/" and NUL in the stem become "-", the stem is
/// cut at a character boundary so that the whole name fits in 255 bytes, and an
/// empty stem becomes "Untitled".
QString FileNameFromTitle(const QString& stem, const QString& suffix);

}  // namespace platform
