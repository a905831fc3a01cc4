#pragma once
// Decoding the bytes of files into text.
//
// Text read from a file that should be UTF-8. A file written by another
// program (or edited by hand and saved as Latin-1) may hold bytes that are not
// UTF-8 at all; decoding them as replacement characters would lose the
// letters for good once the note is saved again. Here every valid UTF-8
// sequence is read as UTF-8, and each byte that is not part of one is read as
// the Latin-1 character of that byte.
//
// Text in UTF-16 or UTF-32 is decoded exactly: a text that is not a whole
// sequence of characters is never guessed at (Qt's decoders let a lone
// surrogate through and drop a cut code unit at the end in silence), so a
// reader can refuse it instead of saving a "?" in its place.

#include <QByteArrayView>
#include <QString>

namespace model {

QString DecodeUtf8OrLatin1(const char* bytes, qsizetype size);

/// How a text in UTF-16 or UTF-32 writes its characters: code units of two
/// or four bytes, in one byte order.
struct WideEncoding {
    int unitBytes = 2;  ///< 2 for UTF-16, 4 for UTF-32
    bool bigEndian = false;

    /// The code unit whose bytes start at `p`.
    char32_t unitAt(const char* p) const;
    /// "UTF-16LE", "UTF-32BE", ...
    QString name() const;
};

/// The characters of a text in UTF-16 or UTF-32, and where they are not.
struct WideDecoding {
    /// The characters, with U+FFFD in place of each code unit that is no
    /// character and of a cut code unit at the end.
    QString text;
    /// Why the first such U+FFFD stands in the text; empty when none does.
    QString fault;
    /// Where in `text` that U+FFFD stands; -1 when the text was decoded exactly.
    qsizetype faultAt = -1;

    bool exact() const { return faultAt < 0; }
};

/// Decodes a text in UTF-16 or UTF-32 (no byte order mark is looked for:
/// every code unit is a part of the text). It is decoded exactly when it is
/// a whole number of code units each of which is a character, or a part of
/// one: in UTF-16 every surrogate is one half of a pair; in UTF-32 every
/// value is at most U+10FFFF and no surrogate.
WideDecoding DecodeWide(QByteArrayView bytes, WideEncoding encoding);

}  // namespace model
