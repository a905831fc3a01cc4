// The start-up move of the note files of the old notes folder into a folder
// the user chooses.

#include "output/Import.h"

#include "model/PreferenceKeys.h"
#include "model/XMLPreferences.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/SaveFileLocation.h"
#include "platform/Dialogs.h"
#include "platform/Failures.h"
#include "platform/files/FileNames.h"
#include "platform/text/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace output {

namespace {

bool IsHidden(const platform::FolderItem& item)
{
    return item.name().startsWith(u'.');
}

// `inner` is `outer` or lies inside it.
bool IsWithin(const platform::FolderItem& inner, const platform::FolderItem& outer)
{
    for (platform::FolderItem at = inner; !at.isNull(); at = at.parent()) {
        if (at.sameItem(outer))
            return true;
        if (at.absolutePath() == QLatin1String("/"))
            break;
    }
    return false;
}

// The first name of the form stem + suffix, stem + "001" + suffix, ... that
// is free in the folder.
platform::FolderItem FreeTarget(const platform::FolderItem& folder, const QString& stem,
                                const QString& suffix)
{
    platform::FolderItem target = folder.child(platform::FileNameFromTitle(stem, suffix));
    for (int counter = 1; QFileInfo::exists(target.absolutePath()); ++counter)
        target = folder.child(
            platform::FileNameFromTitle(stem, platform::Format(counter, QStringLiteral("000")) + suffix));
    return target;
}

// Where an old item's copy goes: named after its title; a file that is not a
// readable note keeps its own name. None for an item that is not copied.
std::optional<platform::FolderItem> CopyTarget(const platform::FolderItem& item,
                                               const platform::FolderItem& into)
{
    if (item.isFolder())
        return std::nullopt;
    try {
        const QString title = Import::GetNoteTitle(item);
        if (title.isEmpty())
            return std::nullopt;
        return FreeTarget(into, title, QStringLiteral(".qpxml"));
    } catch (const platform::XmlException&) {
        const QString name = item.name();
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot > 0 ? FreeTarget(into, name.left(dot), name.mid(dot)) : FreeTarget(into, name, QString());
    }
}

// The user put the decision off: nothing is stored, and the offer is made
// again at the next start.
void AskAgainNextTime()
{
    XMLPreferences::SetPrefBoolean(model::kCheckToMoveFiles, true);
}

void DoNotMove(const platform::FolderItem& oldFolder)
{
    XMLPreferences::SetPrefBoolean(model::kCheckToMoveFiles, false);
    XMLPreferences::SetPrefData(model::kDefaultSaveLocation, oldFolder.storedReference());
}

QString Listed(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += platform::kLineEnding + QStringLiteral("    ") + name;
    return text;
}

}  // namespace

QString MoveProblemsMessage(const platform::FolderItem& oldFolder, const QStringList& notCopied,
                            const QStringList& notRemoved)
{
    if (notCopied.isEmpty() && notRemoved.isEmpty())
        return QString();
    const QString eol = platform::kLineEnding;
    QString text = QStringLiteral("Some files were not moved!") + eol + eol +
        QStringLiteral("They are still here: ") + eol + oldFolder.shownPath();
    if (!notCopied.isEmpty())
        text += eol + eol + QStringLiteral("These files could not be copied:") + Listed(notCopied);
    if (!notRemoved.isEmpty())
        text +=
            eol + eol + QStringLiteral("These files could not be moved to the trash:") + Listed(notRemoved);
    return text;
}

}  // namespace output

namespace Import {

QString GetNoteTitle(const platform::FolderItem& file)
{
    return NoteFilesModule::ReadNoteTitle(file);
}

QList<NoteFilesModule::MovedFile> MoveOldFilesToNewLocation()
{
    const platform::FolderItem oldFolder = GlobalModule::SaveFileLocation;
    const int count = NoteFilesModule::CountDataFiles(oldFolder);
    if (!XMLPreferences::GetPrefBoolean(model::kCheckToMoveFiles, true) || count == 0)
        return {};

    const QString eol = platform::kLineEnding;
    platform::Alert offer;
    offer.icon = platform::AlertIcon::Note;
    offer.message = QStringLiteral("Move Files and Choose a Default Save Location?");
    offer.explanation =
        QStringLiteral(
            "You may want to move your existing Quillpads files to a new location of your choosing...") +
        eol + eol + QStringLiteral("Your Files are currently here: ") + eol + oldFolder.absolutePath() + eol +
        eol + QStringLiteral("Do you wish to choose a default save location and move your files?");
    offer.actionButton = QStringLiteral("Choose and Move...");
    offer.alternateButton = QStringLiteral("Do Not Move Files");
    offer.cancelButton.clear();
    // Escape and the close box choose neither button: the offer stands.
    offer.dismissAnswer = platform::AlertAnswer::Cancel;
    switch (platform::dialogs().alert(nullptr, offer)) {
    case platform::AlertAnswer::Alternate: output::DoNotMove(oldFolder); return {};
    case platform::AlertAnswer::Cancel: output::AskAgainNextTime(); return {};
    case platform::AlertAnswer::Action: break;
    }

    const std::optional<platform::FolderItem> chosen = platform::dialogs().chooseFolderWithPrompt(
        nullptr, platform::SpecialFolder::Documents(),
        QStringLiteral("Select a Default Save Folder for Quillpad Files."), QStringLiteral("Select"));
    if (!chosen) {
        output::AskAgainNextTime();
        return {};
    }
    // The files are where they are to be already.
    if (chosen->sameItem(oldFolder)) {
        output::DoNotMove(oldFolder);
        return {};
    }
    XMLPreferences::SetPrefData(model::kDefaultSaveLocation, chosen->storedReference());

    // Copy pass: every note file under its title. An original whose copy
    // failed stays where it is; one that was copied lives on as its copy.
    QStringList notCopied;
    QStringList notRemoved;
    QList<platform::FolderItem> keep;
    QList<NoteFilesModule::MovedFile> moved;
    for (const platform::FolderItem& item : oldFolder.children()) {
        if (output::IsHidden(item))
            continue;
        std::optional<platform::FolderItem> target;
        try {
            target = output::CopyTarget(item, *chosen);
        } catch (const platform::NilObjectException&) {
            notCopied << item.name();
            keep << item;
            continue;
        }
        if (!target)
            continue;
        if (QFile::copy(item.absolutePath(), target->absolutePath())) {
            moved << NoteFilesModule::MovedFile {item, *target};
        } else {
            notCopied << item.name();
            keep << item;
        }
    }

    // Removal pass: hidden files are deleted, everything else goes to the
    // trash, except what stays: the originals not copied and the chosen
    // folder when it lies inside the old one.
    for (const platform::FolderItem& item : oldFolder.children()) {
        if (output::IsWithin(*chosen, item) ||
            std::any_of(keep.cbegin(), keep.cend(),
                        [&item](const platform::FolderItem& k) { return k.sameItem(item); }))
            continue;
        if (output::IsHidden(item) && !item.isFolder()) {
            item.remove();
            continue;
        }
        if (!item.moveToTrash() && !output::IsHidden(item))
            notRemoved << item.name();
    }
    XMLPreferences::SetPrefBoolean(model::kCheckToMoveFiles, false);

    const QString problems = output::MoveProblemsMessage(oldFolder, notCopied, notRemoved);
    platform::dialogs().message(
        nullptr,
        problems.isEmpty()
            ? QStringLiteral("Success!") + eol + eol + QStringLiteral("Your files have been moved!") + eol +
                QStringLiteral("A copy of your old files have been moved to the trash.")
            : problems);
    return moved;
}

}  // namespace Import
