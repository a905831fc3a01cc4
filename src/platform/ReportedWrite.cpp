/*
 * Builds the texts that tell the user why a note's file was not written, and writes whole files,
 * reporting a failure in a message box. RefusalReason turns a writer's refusal into one of the
 * specific texts (a folder changed on the way, a file that became a link, a change by another
 * program) or falls back to the writer's own reason. Every refusal text ends with the same advice
 * to save a copy. WriteFileOrReport looks at the file before writing, so its message can say
 * whether old contents were kept.
 */
#include "platform/ReportedWrite.h"

#include "platform/Dialogs.h"
#include "platform/text/Text.h"

#include <QFileInfo>

namespace platform {

namespace {

QString shown(const QString& path)
{
    return ShownOnOneLine(path);
}

// The common ending of every refusal text: each text before it ends in "or ", so the sentences
// join.
QString keepACopy()
{
    return QStringLiteral("keep the note in another file with \"Save Note As a Copy...\".");
}

}  // namespace

QString FileBecameLinkReason(const QString& leadsTo, const QString& ledTo)
{
    // An empty ledTo means the file was no link when it was last read or written; leadsTo may be
    // empty too, and then the link's target goes unnamed.
    if (ledTo.isEmpty()) {
        const QString link = leadsTo.isEmpty()
            ? QStringLiteral("a symbolic link")
            : QStringLiteral("a symbolic link to \"%1\"").arg(shown(leadsTo));
        return QStringLiteral("It has been replaced by %1 since the note was opened or last saved, and "
                              "Quillpads does not write a note through a link it did not come through: the "
                              "link could lead to any other file. The note stays open with its changes. "
                              "Remove the link (putting the note's own file back, if you want what it held) "
                              "and save again, or ")
                   .arg(link) +
            keepACopy();
    }
    // Both targets are named here, and %2 appears twice; arg with two strings fills %1 and %2 in a
    // single pass, so a target whose text contains "%2" is not filled in again.
    return QStringLiteral(
               "Its symbolic link leads to \"%1\" now; it led to \"%2\" when the note was opened or "
               "last saved, and Quillpads does not write a note through a link that leads "
               "elsewhere than it did: it could lead to any other file. The note stays open with "
               "its changes. Point the link at \"%2\" again and save again, or ")
               .arg(shown(leadsTo), shown(ledTo)) +
        keepACopy();
}

QString WayChangedReason(const WayChange& change)
{
    using Kind = WayChange::Kind;
    const QString path = shown(change.then.path);
    // The four kinds with full texts of their own return early; the rest reach the switch below,
    // which joins a description and a remedy into one message.
    if (change.kind == Kind::Gone)
        return QStringLiteral(
                   "The folder \"%1\" on the way to this file has been moved or removed since the "
                   "note was opened or last saved. Quillpads does not make it again: the note stays "
                   "open with its changes. Put the folder back at \"%1\" and save again, or ")
                   .arg(path) +
            keepACopy();
    if (change.kind == Kind::OtherOwner)
        return QStringLiteral(
                   "A folder of another user stands at \"%1\" on the way to this file since the note "
                   "was opened or last saved: it is not the folder the note came from, and its owner "
                   "could read or replace what is written into it. Quillpads does not write the note "
                   "there: it stays open with its changes. Put the note's own folder back at \"%1\" "
                   "and save again, or ")
                   .arg(path) +
            keepACopy();
    if (change.kind == Kind::Unmounted)
        return QStringLiteral(
                   "The disk that held this note is no longer mounted at \"%1\" (it was when the note "
                   "was opened or last saved): the folder there now is another, on another disk. "
                   "Quillpads does not write the note there: it stays open with its changes. Mount the "
                   "disk again at \"%1\" and save again, or ")
                   .arg(path) +
            keepACopy();
    if (change.kind == Kind::Mounted)
        return QStringLiteral(
                   "A disk has been mounted at \"%1\" on the way to this file since the note was opened "
                   "or last saved: the folder there now is that disk's, not the one the note came from. "
                   "Quillpads does not write the note there: it stays open with its changes. Unmount "
                   "the disk from \"%1\" and save again, or ")
                   .arg(path) +
            keepACopy();
    // what says what changed on the way and mend says how to undo it; both are always set by the
    // switch before use.
    QString what;
    QString mend;
    switch (change.kind) {
    case Kind::BecameLink:
        what = QStringLiteral(
                   "The folder \"%1\" on the way to this file has been replaced by a symbolic link to "
                   "\"%2\" since the note was opened or last saved")
                   .arg(path, shown(change.now.leadsTo));
        mend =
            QStringLiteral("Put the folder the note came from back at \"%1\" in place of the link").arg(path);
        break;
    case Kind::LeadsElsewhere:
        what =
            QStringLiteral("The symbolic link \"%1\" on the way to this file leads to \"%2\" now; it led to "
                           "\"%3\" when the note was opened or last saved")
                .arg(path, shown(change.now.leadsTo), shown(change.then.leadsTo));
        mend = QStringLiteral("Point the link at \"%1\" again").arg(shown(change.then.leadsTo));
        break;
    // Gone, OtherOwner, Unmounted and Mounted returned above, so only Replaced reaches this
    // branch; naming every kind keeps the switch exhaustive.
    case Kind::Gone:
    case Kind::OtherOwner:
    case Kind::Unmounted:
    case Kind::Mounted:
    case Kind::Replaced:
        what = QStringLiteral("\"%1\" on the way to this file leads to \"%2\" now; it led to \"%3\" when the "
                              "note was opened or last saved")
                   .arg(path, shown(change.now.leadsTo), shown(change.then.leadsTo));
        mend = QStringLiteral("Make \"%1\" lead to \"%2\" again").arg(path, shown(change.then.leadsTo));
        break;
    }
    // For LeadsElsewhere this reads: what, then ", so the file's path leads into another folder…",
    // then "Point the link at "…" again and save again, or keep the note in another file…".
    return what +
        QStringLiteral(", so the file's path leads into another folder, which could hold another note's "
                       "file. Quillpads does not write the note there: it stays open with its changes. ") +
        mend + QStringLiteral(" and save again, or ") + keepACopy();
}

QString FileChangedUnattendedReason()
{
    return QStringLiteral(
        "Another program has changed it since the note was opened or last saved, and nobody "
        "was there to be asked whether to replace it.");
}

QString WriteFailureMessage(const FolderItem& file, const QString& reason, bool fileExisted)
{
    // Only a file that was there has contents to keep: a note saved for the
    // first time has none, and the user must not look for a file that was
    // never made.
    const QString outcome = fileExisted ? QStringLiteral("Its previous contents were left unchanged.")
                                        : QStringLiteral("The file was not made: nothing was written.");
    // Two line endings give a blank line between the path, the reason and the outcome.
    return QStringLiteral("The file \"") + file.shownPath() + QStringLiteral("\" could not be written.") +
        kLineEnding + kLineEnding + reason + kLineEnding + kLineEnding + outcome;
}

bool HoldsFileContents(const FolderItem& file)
{
    // A null item names no path, so it holds nothing; QFileInfo::isFile follows symbolic links, so
    // a link to a plain file counts and a folder or a dangling link does not.
    return !file.isNull() && QFileInfo(file.absolutePath()).isFile();
}

bool WriteFileOrReport(const FolderItem& file, const QByteArray& data, QWidget* parent)
{
    // Looked at before the write, which may change what stands at the path; the message must
    // describe what was there before.
    const bool existed = HoldsFileContents(file);
    // A returned failure tests true and holds the reason text; nothing returned means the data was
    // written.
    if (const auto failure = file.writeAllAtomically(data)) {
        dialogs().message(parent, WriteFailureMessage(file, *failure, existed));
        return false;
    }
    return true;
}

QString RefusalReason(const WriteRefusal& refusal, const std::optional<FileWay>& expected)
{
    using Kind = WriteRefusal::Kind;
    switch (refusal.kind) {
    // Failed has no text of its own and falls to the writer's reason at the end.
    case Kind::Failed: break;
    case Kind::FolderGone:
    case Kind::FolderChanged:
        // A folder refusal without a recorded change also falls back to the writer's reason.
        if (refusal.change)
            return WayChangedReason(*refusal.change);
        break;
    case Kind::FileBecameLink:
        // Without an expected record the old target is empty, which FileBecameLinkReason reads as
        // a file that was no link.
        return FileBecameLinkReason(refusal.linkTarget, expected ? expected->linkTarget() : QString());
    case Kind::FileChanged: return FileChangedUnattendedReason();
    }
    // Reached for Failed and for folder refusals lacking a change: the writer's own words.
    return refusal.reason;
}

}  // namespace platform
