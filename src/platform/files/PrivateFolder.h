#pragma once
// A folder that only this user can write, held open for as long as it is
// used. What is made in it is made through the descriptor that was checked,
// never by the folder's path again: a path can be turned to another folder
// after the check (through a symbolic link on the way, in a folder that
// others can write), an open descriptor cannot. The way to it is checked as
// a note's is: a symbolic link of another user in a folder that others may
// write to is never followed on the way to it (FileWay::linkEndOf).

#include "platform/files/FileDescriptor.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace platform {

class PrivateFolder {
public:
    /// How the folder's entries are reached: through its descriptor alone,
    /// or also by a path under /proc that leads through it (reach()), which
    /// the folder is then checked to take.
    enum class Reach { ByDescriptor, ByPath };

    /// Opens the folder at `path` and checks it: reached through no link of
    /// another user in a folder others may write to, a folder, not a
    /// symbolic link to one, owned by this user, open to the user (read,
    /// write and search) and written by no one else. With `make`, its last
    /// component is made first when missing, closed to everyone else
    /// whatever the umask; a folder of the user's found there that nobody
    /// else may write is given back the user's own permissions where a umask
    /// took them when it was made, and is not changed otherwise. Empty, with
    /// the reason in `why`, when the folder is not fit.
    static std::optional<PrivateFolder> open(const QString& path, bool make, QString* why,
                                             Reach reach = Reach::ByPath);

    /// The user's private folder for what lives as long as a session: the
    /// runtime folder ($XDG_RUNTIME_DIR), else a folder of the user's in the
    /// temporary folder, else the configuration folder (either made when
    /// missing, the latter with the folders above it); the first that only
    /// this user can write. Empty when none is; `refusals` gets why each
    /// folder before the one chosen was passed over.
    static std::optional<PrivateFolder> runtime(QStringList* refusals = nullptr, Reach reach = Reach::ByPath);

    /// The folder `name` in this one, made when missing (or given back the
    /// user's own permissions) and checked as open() checks a folder it
    /// makes, to be reached through its descriptor alone. Empty, with the
    /// reason in `why`, when it is not fit.
    std::optional<PrivateFolder> subfolder(const QString& name, QString* why) const;

    /// The folder's path as it was named (for messages: the folder in use is
    /// the one that was opened, wherever that path leads now).
    const QString& path() const { return m_path; }
    /// The open folder (O_PATH), for the calls relative to it.
    int descriptor() const { return m_descriptor.get(); }
    /// A path that reaches the entry `name` through the open descriptor, for
    /// calls that take nothing but a path (a socket's address); for a folder
    /// opened to be reached by path.
    QString reach(const QString& name) const;
    /// Opens the file `name` in the folder with `flags` (O_CREAT makes it
    /// with mode 0600); never follows a symbolic link. -1 (and errno) when it
    /// cannot.
    int openFile(const QString& name, int flags) const;
    /// Sets the mode of the entry `name`.
    bool setMode(const QString& name, mode_t mode) const;

private:
    PrivateFolder(QString path, FileDescriptor descriptor);

    QString m_path;
    FileDescriptor m_descriptor;
};

}  // namespace platform
