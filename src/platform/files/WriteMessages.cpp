/*
 * Builds the English messages shown when a note cannot be written, or was written without waiting
 * for its turn. Each function turns error numbers, file status, group membership or lists of
 * access changes into sentences. Users and groups are named through UserShown and GroupShown. Many
 * reasons end with keepACopy's advice to save the changes elsewhere. The functions keep no shared
 * state; listed joins the names of those losing or gaining access for AccessChangedReason.
 */
#include "platform/files/WriteMessages.h"

#include "platform/files/Accounts.h"
#include "platform/text/Text.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

namespace {

// Lower-case and without a leading word, so a caller can end its own sentence with it, as in "...
// or " + keepACopy().
QString keepACopy()
{
    return QStringLiteral("keep your changes in another file with \"Save Note As a Copy...\".");
}

/// Those `changes` name (those who lose access, or those who gain it), as a
/// message lists them.
QString listed(const QList<AccessChanged>& changes, bool losing)
{
    // Holds one shown name per matching change, in the order of `changes`.
    QStringList names;
    for (const AccessChanged& change : changes) {
        // Skips each change whose chosen flag is unset. A change that both loses and gains appears
        // in both lists.
        if ((losing ? change.loses : change.gains) == false)
            continue;
        switch (change.who) {
        case AccessChanged::Who::User:
            // The effective user is called "you", since that user reads the message. Any other uid
            // is shown through UserShown.
            names << (uid_t(change.id) == ::geteuid() ? QStringLiteral("you") : UserShown(uid_t(change.id)));
            break;
        case AccessChanged::Who::Group: names << GroupShown(gid_t(change.id)); break;
        case AccessChanged::Who::Others: names << QStringLiteral("the other users"); break;
        }
    }
    // No names give an empty string, which AccessChangedReason tests to pick its wording, and one
    // name stands alone. Three names A, B, C become "A, B and C": C is taken off, and the rest are
    // joined with commas.
    if (names.size() <= 1)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

QString SystemWords(int error)
{
    // strerror's text is decoded from the local 8-bit encoding, so it may be in the system's
    // language.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString WriteStepFailure(WriteStep step, int error, const QString& folder)
{
    // Checked before the step, because a full disk, an exceeded quota or a read-only mount gives
    // the same message whichever step failed.
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("There is no room left on the disk (or in your disk quota) for the file.");
    if (error == EROFS)
        return QStringLiteral("The disk of the folder \"%1\" is mounted read-only.").arg(folder);
    // EACCES and EPERM both count as a denial. Only Make and Replace use this, naming the folder
    // in their message.
    const bool denied = error == EACCES || error == EPERM;
    switch (step) {
    case WriteStep::Make:
        if (denied)
            return QStringLiteral(
                       "The folder \"%1\" does not let Quillpads make files in it (permission denied).")
                .arg(folder);
        return QStringLiteral("No new file could be made in the folder \"%1\": %2.")
            .arg(folder, SystemWords(error));
    case WriteStep::Write:
        if (error == EFBIG)
            return QStringLiteral("The file would be larger than the system allows.");
        return QStringLiteral("The file could not be written: %1.").arg(SystemWords(error));
    case WriteStep::KeepOwner:
        return QStringLiteral("The file's owner could not be kept: %1.").arg(SystemWords(error));
    case WriteStep::KeepAttributes:
        return QStringLiteral("The file's extended attributes (its access-control list among them) could not "
                              "be kept: %1.")
            .arg(SystemWords(error));
    case WriteStep::KeepPermissions:
        return QStringLiteral("The file's permissions could not be kept: %1.").arg(SystemWords(error));
    case WriteStep::Sync:
        return QStringLiteral("The file could not be saved to the disk: %1.").arg(SystemWords(error));
    case WriteStep::Replace:
        if (denied)
            return QStringLiteral("The folder \"%1\" does not let Quillpads replace the file in it "
                                  "(permission denied).")
                .arg(folder);
        if (error == EISDIR)
            return QStringLiteral("A folder stands at the file's name.");
        return QStringLiteral("The written file could not take the old one's place: %1.")
            .arg(SystemWords(error));
    }
    // Reached only when `step` holds no named enumerator, since every case returns.
    return SystemWords(error);
}

WritingUser WritingUser::ofThisProcess()
{
    // Pairs the effective uid with OwnGroups. FileNotWritableReason compares the file's owner and
    // group against these.
    return WritingUser {::geteuid(), OwnGroups()};
}

QString FileNotWritableReason(const struct stat& file, const std::optional<struct stat>& folder,
                              const WritingUser& writer)
{
    const QString copy = QStringLiteral("Save your changes with \"Save Note As a Copy...\"");
    // Ownership is tested first, so an owner never sees group advice. If the owner's write bit is
    // set and the write is still refused, the message points to an access-control list or an
    // attribute instead.
    if (file.st_uid == writer.user) {
        if (!(file.st_mode & S_IWUSR))
            return QStringLiteral("The file is yours, but read-only: Quillpads may not change it. Make it "
                                  "writable for yourself (in its properties in the file manager, or with "
                                  "\"chmod u+w\") and save again, or ") +
                keepACopy();
        // Its permissions let its owner write it: something else refuses.
        return QStringLiteral("The file is yours, but the system does not let Quillpads change it (an "
                              "access-control list or an attribute such as \"immutable\" may forbid it). ") +
            copy + u'.';
    }
    const QString owner = UserShown(file.st_uid);
    const QString refused =
        QStringLiteral("The file belongs to %1 and Quillpads may not change it.").arg(owner);
    // Tests whether `group` is among the writer's groups.
    const auto inGroup = [&writer](gid_t group) { return writer.groups.contains(group); };
    // In the file's group but without its write bit, the owner is asked to let that group write.
    // With the bit set, the code falls through to the general message at the end.
    if (inGroup(file.st_gid)) {
        const QString group = GroupShown(file.st_gid);
        if (!(file.st_mode & S_IWGRP))
            return refused + u' ' + copy +
                QStringLiteral(", or ask %1 to let %2 write it.").arg(owner, group);
    } else if (folder && folder->st_gid != file.st_gid && inGroup(folder->st_gid)) {
        // A team's folder: its group is one of the writer's, the file's is
        // not (the owner's own group, say). The owner may give the file to
        // the folder's group and let that group write it.
        const QString group = GroupShown(folder->st_gid);
        return refused + u' ' + copy +
            QStringLiteral(", or ask %1 to give it to %2, the folder's group, and let that group write it.")
                .arg(owner, group);
    }
    // Reached in two cases. In one, the writer is outside the file's group and the folder's group
    // cannot help: its status is unknown, it is the file's group, or the writer is not in it. In
    // the other, the writer is in the file's group and that group may already write.
    return refused + u' ' + copy + QStringLiteral(", or ask %1 to let you write it.").arg(owner);
}

QString LinkChangedReason()
{
    return QStringLiteral("A symbolic link stands at the file's name, or the file's link leads elsewhere "
                          "than when it was last read or written.");
}

QString UntrustedLinkReason(const QString& link)
{
    return QStringLiteral(
               "\"%1\" is a symbolic link of another user in a folder that other users may "
               "write to, so it could lead to any of your files: Quillpads does not write through it. "
               "Save to the file by its own path instead, not through the link.")
        .arg(ShownOnOneLine(link));
}

QString TurnNotGivenReason(std::chrono::milliseconds waited)
{
    // Integer division truncates. 2500 ms shows as 2 seconds, and anything under 1000 ms shows as
    // 0.
    return QStringLiteral(
               "Quillpads on another display (or another copy of it) is saving the same note and has not "
               "finished within %1 seconds. Save again in a moment.")
        .arg(waited.count() / 1000);
}

QString UnreadableAttributesReason(const QByteArrayList& names)
{
    QStringList shown;
    // Each attribute name is decoded as UTF-8, flattened to one line and quoted before the names
    // are joined with commas.
    for (const QByteArray& name : names)
        shown << u'"' + ShownOnOneLine(QString::fromUtf8(name)) + u'"';
    return QStringLiteral("You may write the file but not read it, so Quillpads cannot read its extended "
                          "attributes (%1) to keep them, and a save would lose them. Let yourself read the "
                          "file (\"chmod u+r\"), or %2")
        .arg(shown.join(QStringLiteral(", ")), keepACopy());
}

QString NoTurnNotice(const QStringList& folders)
{
    // Entries are joined with "; ", each being a folder together with its reason.
    return QStringLiteral(
               "The note was saved, but without waiting for its turn: another copy of Quillpads saving the "
               "same note at the same moment could replace this save without either noticing. Quillpads "
               "keeps its turns in a folder only you may write, and found none it could use: %1. Make room "
               "on that disk, or give the folder back to your user, and save again.")
        .arg(folders.join(QStringLiteral("; ")));
}

QString AccessNotKeptReason(const struct stat& old, const struct stat& made, bool forOwner, bool forGroup,
                            int error)
{
    QStringList facts;
    QStringList becomes;
    QStringList whom;
    // facts, becomes and whom are filled owner first, then group, so each joined clause names them
    // in the same order.
    if (forOwner) {
        facts << QStringLiteral("The file belongs to %1.").arg(UserShown(old.st_uid));
        becomes << QStringLiteral("yours (only the superuser may give a file to another user)");
        whom << UserShown(old.st_uid);
    }
    if (forGroup) {
        facts << QStringLiteral("The file's group is %1.").arg(GroupShown(old.st_gid));
        // Names made.st_gid, the group the new file would get, while facts and whom name the old
        // file's group.
        becomes << QStringLiteral("of %1 (only a member of a group may give a file to it)")
                       .arg(GroupShown(made.st_gid));
        whom << GroupShown(old.st_gid);
    }
    const bool both = forOwner && forGroup;
    // The group wording is chosen whenever forOwner is false.
    const QString whose = both ? QStringLiteral("owner and group")
        : forOwner             ? QStringLiteral("owner")
                               : QStringLiteral("group");
    return QStringLiteral(
               "%1 The file Quillpads would write in its place would be %2, and its access-control "
               "list could not be given %3 the access the old file gave %4: %5. Quillpads does "
               "not take the file from its %6: ")
               .arg(facts.join(u' '), becomes.join(QStringLiteral(" and ")),
                    both ? QStringLiteral("the entries that keep") : QStringLiteral("an entry that keeps"),
                    whom.join(QStringLiteral(" and ")), SystemWords(error), whose) +
        keepACopy();
}

QString AccessChangedReason(const QList<AccessChanged>& changes, const QString& folder,
                            const std::optional<PermissionsMadeWith>& madeWith)
{
    // `changes` is scanned twice, once for losers and once for gainers.
    const QString losing = listed(changes, true);
    const QString gaining = listed(changes, false);
    QString what;
    // When nobody loses, the last branch is taken and only the gainers are named.
    if (!losing.isEmpty() && !gaining.isEmpty())
        what = QStringLiteral("would give %1 less access than the note's file gives, and %2 more")
                   .arg(losing, gaining);
    else if (!losing.isEmpty())
        what = QStringLiteral("would give %1 less access than the note's file gives").arg(losing);
    else
        what = QStringLiteral("would give %1 more access than the note's file gives").arg(gaining);
    QString why = QStringLiteral("its permissions and access-control list could not be made to give what the "
                                 "note's file gives");
    // madeWith is present only for a disk that refuses permission changes. Its explanation
    // replaces the general one.
    if (madeWith) {
        why =
            QStringLiteral("the disk of the folder \"%1\" refuses every change of a file's permissions, so a "
                           "file keeps those it is made with")
                .arg(folder);
        // Added only when the umask actually removed bits from those the file was made with. The
        // whole mask is shown, in octal, padded to four digits: a umask of 077 appears as "0077".
        if (madeWith->umaskTook != 0)
            why += QStringLiteral(", less your umask (%1)").arg(madeWith->umask, 4, 8, QChar(u'0'));
        // Present only when the new file's group differs from the old file's. The message then
        // names that group.
        if (madeWith->otherGroup)
            why += QStringLiteral(", and is made in %1, your own (the folder has no set-group-ID bit that "
                                  "would make it the folder's group's)")
                       .arg(GroupShown(*madeWith->otherGroup));
    }
    // The effect (`what`) comes first and its cause (`why`) after the colon, with keepACopy's
    // advice closing the sentence.
    return QStringLiteral("The file Quillpads would write in place of the note's file %1: %2. Quillpads "
                          "takes access to a note from nobody, and gives it to nobody, unasked: ")
               .arg(what, why) +
        keepACopy();
}

}  // namespace platform
