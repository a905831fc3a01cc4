#pragma once
// A second path to a file, as a user may reach one file by two: through a
// symbolic link to its folder, as another hard link of it, or through its
// folder mounted at a second place (a bind mount).

#include "Mounts.h"
#include "platform/files/FolderItem.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qptest {

/// A folder mounted at a second place (a bind mount) for as long as the
/// object lives. The test's thread gets a mount namespace of its own first,
/// so that the mount never outlives the test process, however that ends.
/// Mounting needs the right to (root): problem() says why there is none.
class BindMount {
public:
    /// Mounts `folder` at `at` (made when missing).
    BindMount(const QString& folder, const QString& at);
    /// Unmounts it.
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return m_problem.isEmpty(); }
    /// Why nothing was mounted; empty when it was.
    const QString& problem() const { return m_problem; }

private:
    QString m_at;
    QString m_problem;
};

/// A second path to an existing file, there for as long as the object lives
/// and taken away afterwards. It is made in `scratch` (a folder of the
/// test's own, on the file's file system) in one of the ways Ways() names:
/// "the same path", "a link to its folder", "a hard link", "a bind mount".
/// A way this machine does not allow (a bind mount without root) leaves the
/// path null and says why in problem(), for the test to skip.
class SecondPath {
public:
    SecondPath(const platform::FolderItem& file, const QString& way, const QString& scratch);
    ~SecondPath();
    SecondPath(const SecondPath&) = delete;
    SecondPath& operator=(const SecondPath&) = delete;

    /// Every way, the same path first.
    static QStringList Ways();

    const platform::FolderItem& path() const { return m_path; }
    /// Why there is no second path; empty when there is.
    const QString& problem() const { return m_problem; }

private:
    platform::FolderItem m_path;
    QString m_problem;
    QString m_made;   ///< the link or hard link made for it, removed at the end
    QString m_bound;  ///< the folder mounted at, removed at the end
    std::unique_ptr<BindMount> m_mount;
};

}  // namespace qptest
