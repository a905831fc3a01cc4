/*
 * Picks a free trash name by asking a predicate, then renames the note in its folder and moves it,
 * restoring the name when the move fails.
 */
#include "app/TrashNames.h"

#include "platform/text/Text.h"

namespace app {

QString TrashNameFor(const QString& fileName, const std::function<bool(const QString&)>& taken)
{
    if (!taken(fileName))
        return fileName;
    // Example: with "Groceries.qpxml" taken, the base is "Groceries" and Groceries001.qpxml, then
    // 002 and so on are tried; a name without a dot keeps all of it as the base.
    const QString base = fileName.section(u'.', 0, 0);
    for (int n = 1; n <= kMaxTrashNumbers; ++n) {
        const QString candidate =
            base + platform::Format(n, QStringLiteral("000")) + QStringLiteral(".qpxml");
        if (!taken(candidate))
            return candidate;
    }
    // Every numbered name is taken: the trash tells same-named files apart itself.
    return fileName;
}

platform::TrashMove MoveNoteFileToTrash(const platform::FolderItem& file)
{
    const QString ownName = file.name();
    const platform::FolderItem trash = platform::TrashFolder();
    const platform::FolderItem folder = file.parent();
    const QString name = TrashNameFor(ownName, [&](const QString& candidate) {
        // A candidate is taken if it exists in the trash, or if a different file in the note's own
        // folder has it, so the rename never overwrites.
        return trash.child(candidate).exists() || (candidate != ownName && folder.child(candidate).exists());
    });
    if (name == ownName)
        return platform::moveToTrash(file);

    const std::optional<platform::FolderItem> renamed = file.renamed(name);
    if (!renamed) {
        platform::TrashMove failed;
        failed.error = QStringLiteral("The file could not be renamed to %1.").arg(name);
        return failed;
    }
    platform::TrashMove move = platform::moveToTrash(*renamed);
    if (!move.moved && renamed->exists())
        renamed->renamed(ownName);
    return move;
}

}  // namespace app
