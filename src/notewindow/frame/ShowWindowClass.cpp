/*
 * Ties one menu entry to a note window of one of three kinds, found by dynamic_cast, and shows
 * that window when the entry is chosen. The fields are QPointers: once a window is destroyed its
 * field reads as null, and Window() moves on to the next field or returns null. In that case
 * Event_Action shows nothing but still returns true.
 */
#include "notewindow/frame/ShowWindowClass.h"

#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/QuillpadW.h"
#include "platform/WindowList.h"

bool ShowWindowClass::Event_Action()
{
    if (NoteWindowClass* window = Window())
        platform::ShowInFront(window->window());
    return true;
}

void ShowWindowClass::Initialize(NoteWindowClass* window)
{
    // A window of none of the three kinds leaves all the fields and Text untouched.
    if (auto* color = dynamic_cast<QuillpadW*>(window)) {
        MyColorW = color;
    } else if (auto* normal = dynamic_cast<NormalQuillpadW*>(window)) {
        MyNormalW = normal;
    } else if (auto* metal = dynamic_cast<MetalQuillpadW*>(window)) {
        MyMetalW = metal;
    } else {
        return;
    }
    // The title is copied once; a later change of the window's title does not reach Text.
    Text = window->window().Title();
}

void ShowWindowClass::ChangeType(NoteWindowClass* window)
{
    // If the window matches no kind, all three fields keep their old values.
    if (auto* color = dynamic_cast<QuillpadW*>(window)) {
        MyColorW = color;
        MyNormalW = nullptr;
        MyMetalW = nullptr;
    } else if (auto* normal = dynamic_cast<NormalQuillpadW*>(window)) {
        MyNormalW = normal;
        MyColorW = nullptr;
        MyMetalW = nullptr;
    } else if (auto* metal = dynamic_cast<MetalQuillpadW*>(window)) {
        MyMetalW = metal;
        MyColorW = nullptr;
        MyNormalW = nullptr;
    }
}

NoteWindowClass* ShowWindowClass::Window() const
{
    if (MyColorW)
        return MyColorW.data();
    if (MyNormalW)
        return MyNormalW.data();
    if (MyMetalW)
        return MyMetalW.data();
    return nullptr;
}
