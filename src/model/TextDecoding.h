#pragma once
// Text read from a file that should be UTF-8. A file written by another
// program (or edited by hand and saved as Latin-1) may hold bytes that are not
// UTF-8 at all; decoding them as replacement characters would lose the
// letters for good once the note is saved again. Here every valid UTF-8
// sequence is read as UTF-8, and each byte that is not part of one is read as
// the Latin-1 character of that byte.

#include <QString>

namespace model {

QString DecodeUtf8OrLatin1(const char* bytes, qsizetype size);

}  // namespace model
