#include "notewindow/frame/NoteWindowClass.h"

#include "notewindow/frame/WindowBaseClasses.h"

NoteWindowClass::NoteWindowClass() : m_handlers(std::make_unique<NoteWindowHandlers>()) {}

NoteWindowClass::~NoteWindowClass() = default;

QWidget* NoteWindowClass::control(const QString& name) const { return window().control(name); }

QObject* NoteWindowClass::controlObject(const QString& name) const { return window().controlObject(name); }

bool NoteWindowClass::Modified() const { return window().Modified(); }

void NoteWindowClass::setModified(bool value) { window().setModified(value); }

void NoteWindowClass::setHandlers(std::unique_ptr<NoteWindowHandlers> handlers)
{
    m_handlers = handlers ? std::move(handlers) : std::make_unique<NoteWindowHandlers>();
}
