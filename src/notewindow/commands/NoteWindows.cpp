#include "notewindow/commands/NoteWindows.h"

#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/QuillpadW.h"
#include "notewindow/frame/ShowWindowClass.h"
#include "platform/MenuItem.h"
#include "platform/WindowList.h"

#include <algorithm>

namespace commands {

NoteWindowClass* MakeNoteWindow(model::NoteWindowKind kind, frame::Placing placing)
{
    switch (kind) {
    case model::NoteWindowKind::Normal: return new NormalQuillpadW(nullptr, placing);
    case model::NoteWindowKind::Metal: return new MetalQuillpadW(nullptr, placing);
    case model::NoteWindowKind::Color: break;
    }
    return new QuillpadW(nullptr, placing);
}

model::NoteWindowKind KindOf(const NoteWindowClass& window)
{
    if (dynamic_cast<const QuillpadW*>(&window))
        return model::NoteWindowKind::Color;
    if (dynamic_cast<const MetalQuillpadW*>(&window))
        return model::NoteWindowKind::Metal;
    return model::NoteWindowKind::Normal;
}

platform::MenuItem* WindowMenu()
{
    platform::MenuItem* bar = platform::menuBar();
    return bar ? bar->Child(QStringLiteral("WindowMenu")) : nullptr;
}

void AddWindowMenuEntry(NoteWindowClass& window)
{
    auto entry = std::make_shared<ShowWindowClass>();
    entry->Text = window.window().Title();
    entry->Initialize(&window);
    window.MyMenu = entry;
    if (platform::MenuItem* menu = WindowMenu())
        menu->Append(entry);
}

std::vector<NoteWindowClass*> OpenNoteWindows()
{
    std::vector<NoteWindowClass*> result;
    for (QWidget* widget : platform::windows().snapshot())
        if (auto* note = dynamic_cast<NoteWindowClass*>(widget))
            result.push_back(note);
    return result;
}

bool AnyNoteWindowOpen()
{
    const QList<QWidget*> open = platform::windows().snapshot();
    return std::any_of(open.cbegin(), open.cend(),
                       [](QWidget* widget) { return dynamic_cast<NoteWindowClass*>(widget) != nullptr; });
}

NoteWindowClass* OpenNoteOfFile(const platform::FolderItem& file)
{
    return NoteFilesModule::FindNoteOfFile(file).open;
}

}  // namespace commands
