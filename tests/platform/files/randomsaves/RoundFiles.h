#pragma once
// What a round of the randomised save run looks at and makes in its files:
// a file's mode, owner and attributes, what a user may do with it, files
// planted, and the users' folders of locks.

#include "RoundPlan.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace randomsaves {

struct Attributes {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    QMap<QByteArray, QByteArray> extended;

    QString shown() const
    {
        QStringList names;
        for (auto attribute = extended.cbegin(); attribute != extended.cend(); ++attribute)
            names << QString::fromLatin1(attribute.key());
        return QString("mode %1, owner %2, group %3, attributes [%4]")
            .arg(octal(mode))
            .arg(uid)
            .arg(gid)
            .arg(names.join(u' '));
    }
};

std::optional<Attributes> attributesOf(const QString& path);

/// What `uid` may do with the file at `path` (R_OK, W_OK), or -1 where it
/// cannot be told.
int accessOf(const QString& path, uid_t uid);

/// The mode, owner and group a new file made at `folder` by `uid` under
/// `umask` gets (what a save that writes a note anew gives it).
std::optional<Attributes> newFileAttributes(const QString& folder, uid_t uid, mode_t umask);

/// The group the files of `uid` are given.
gid_t groupOf(uid_t uid);

/// Gives the file open at `fd` to `owner` (where the test may: as the
/// superuser), with `mode`.
bool giveFile(int fd, uid_t owner, gid_t group, mode_t mode);

/// Writes a file of `owner` with `mode` (on a disk that `keepsOwners`).
bool plantFile(const QString& path, const QByteArray& contents, uid_t owner, mode_t mode, bool keepsOwners);

/// The files a user's locks are in (in the test's own /run/user).
QString locksFolderOf(uid_t uid);

/// Why a user's locks' folder is not as every save must leave it (closed
/// to everyone else, the user's, with at most 4,096 files of each kind),
/// or nothing.
std::optional<QString> locksFolderProblem(uid_t uid);

/// Removes a folder and all in it, mounts taken away first.
void removeAll(const QString& path);

}  // namespace randomsaves
