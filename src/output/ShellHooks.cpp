/*
 * Keeps one process-wide set of shell hooks in a function-local static and sends each request
 * through its hook when one is installed, else through the plain fallback. setShellHooks swaps the
 * whole set and returns the previous one, so a caller can put it back.
 */
#include "output/ShellHooks.h"

#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/QuillpadW.h"

namespace output {

namespace {
ShellHooks& installed()
{
    static ShellHooks hooks;
    return hooks;
}
}  // namespace

const ShellHooks& shellHooks()
{
    return installed();
}

ShellHooks setShellHooks(ShellHooks hooks)
{
    // Moved out first, so the returned set is the one that was in force.
    ShellHooks old = std::move(installed());
    installed() = std::move(hooks);
    return old;
}

NoteWindowClass* MakeNoteWindow(model::NoteWindowKind kind)
{
    if (shellHooks().MakeNoteWindow)
        return shellHooks().MakeNoteWindow(kind);
    switch (kind) {
    case model::NoteWindowKind::Normal: return new NormalQuillpadW;
    case model::NoteWindowKind::Metal: return new MetalQuillpadW;
    // Color falls through to the plain QuillpadW.
    case model::NoteWindowKind::Color: break;
    }
    return new QuillpadW;
}

void AddWindowMenuEntry(NoteWindowClass& window)
{
    if (shellHooks().AddWindowMenuEntry)
        shellHooks().AddWindowMenuEntry(window);
}

platform::FolderItem SaveFileLocation()
{
    if (shellHooks().SaveFileLocation)
        return shellHooks().SaveFileLocation();
    return platform::SpecialFolder::Preferences().child(QStringLiteral("QuillpadsFiles"));
}

int CountDataFiles(const platform::FolderItem& folder)
{
    int count = 0;
    for (const platform::FolderItem& item : folder.children()) {
        // Names starting with "." are skipped: with "a" and ".b" the count is 1.
        if (!item.name().startsWith(u'.'))
            ++count;
    }
    return count;
}

}  // namespace output
