#include "platform/files/Trash.h"

#include "platform/files/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace platform {

namespace {

FolderItem trashRoot()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return FolderItem(data + QStringLiteral("/Trash"));
}

bool makePrivateFolder(const FolderItem& folder)
{
    if (folder.isFolder())
        return true;
    if (!folder.createFolder())
        return false;
    QFile::setPermissions(folder.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

/// The trash records a file under its own name plus ".trashinfo", and on a
/// clash adds a counter ("-0001") to both names.
constexpr int kTrashRecordSuffixBytes = 10 + 5;

/// Why the trash cannot take `item` now, or nothing when it can. QFile's move
/// to the trash retries for ever when it cannot write the record of the move
/// (a name too long for the record, a record folder it may not write to, a
/// full disk), so these cases are caught before it is asked.
QString whyTheTrashCannotTake(const FolderItem& item)
{
    if (QFile::encodeName(item.name()).size() + kTrashRecordSuffixBytes > kMaxFileNameBytes)
        return QStringLiteral("The file's name is too long for the trash.");
    const FolderItem info = trashRoot().child(QStringLiteral("info"));
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.write-test-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("The trash folder %1 cannot be written to.").arg(info.absolutePath());
    return {};
}

}  // namespace

FolderItem TrashFolder()
{
    return trashRoot().child(QStringLiteral("files"));
}

bool ensureTrashFolders()
{
    const FolderItem root = trashRoot();
    return makePrivateFolder(root) && makePrivateFolder(root.child(QStringLiteral("files"))) &&
        makePrivateFolder(root.child(QStringLiteral("info")));
}

TrashMove moveToTrash(const FolderItem& item)
{
    TrashMove result;
    if (item.isNull() || !QFileInfo(item.absolutePath()).exists()) {
        result.error = QStringLiteral("The file does not exist.");
        return result;
    }
    if (!ensureTrashFolders()) {
        result.error = QStringLiteral("The trash folder %1 cannot be made.").arg(trashRoot().absolutePath());
        return result;
    }
    result.error = whyTheTrashCannotTake(item);
    if (!result.error.isEmpty())
        return result;
    QString pathInTrash;
    QFile file(item.absolutePath());
    const bool reported = file.moveToTrash();
    pathInTrash = file.fileName();  // QFile names the item's place in the trash after a move
    // A link counts by itself: a relative link that the move left pointing
    // nowhere is still in the trash.
    const auto present = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    const bool stillThere = present(item.absolutePath());
    const bool inTrash =
        reported && !pathInTrash.isEmpty() && pathInTrash != item.absolutePath() && present(pathInTrash);
    if (!reported || stillThere || !inTrash) {
        // The system's reason ("Permission denied") is shown as a sentence
        // of the message that tells the user.
        result.error = file.errorString().trimmed();
        if (result.error.isEmpty() || reported)
            result.error = QStringLiteral("The file could not be moved to the trash.");
        else if (!result.error.endsWith(u'.'))
            result.error += u'.';
        return result;
    }
    result.moved = true;
    result.inTrash = FolderItem(pathInTrash);
    return result;
}

}  // namespace platform
