/*
 * Makes a file name from user text: "/" and NUL become "-", the stem is cut from its end by whole
 * characters until stem plus suffix fit the UTF-8 byte limit, and an empty stem becomes
 * "Untitled".
 */
#include "platform/files/FileNames.h"

#include <QByteArray>

namespace platform {

QString FileNameFromTitle(const QString& stem, const QString& suffix)
{
    QString safe = stem;
    safe.replace(u'/', u'-');
    safe.replace(QChar(u'\0'), u'-');
    if (safe.isEmpty())
        safe = QStringLiteral("Untitled");

    // With ".qpxml" (6 bytes), room is 249 bytes for the stem.
    const qsizetype room = kMaxFileNameBytes - suffix.toUtf8().size();
    if (safe.toUtf8().size() > room) {
        // Drop whole characters (surrogate pairs together) from the end.
        qsizetype bytes = 0;
        qsizetype keep = 0;
        while (keep < safe.size()) {
            const bool pair =
                safe[keep].isHighSurrogate() && keep + 1 < safe.size() && safe[keep + 1].isLowSurrogate();
            const qsizetype length = pair ? 2 : 1;
            // A character's UTF-8 size varies: "é" takes 2 bytes, a surrogate pair 4.
            const qsizetype size = safe.mid(keep, length).toUtf8().size();
            if (bytes + size > room)
                break;
            bytes += size;
            keep += length;
        }
        safe.truncate(keep);
        if (safe.isEmpty())
            safe = QStringLiteral("Untitled");
    }
    return safe + suffix;
}

}  // namespace platform
