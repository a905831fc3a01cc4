#include "notewindow/commands/OpeningRequest.h"

#include "notewindow/commands/LoadQuillpad.h"
#include "notewindow/frame/NoteWindowClass.h"
#include "platform/WindowList.h"

#include <QDeadlineTimer>
#include <QUrl>

namespace commands {

namespace {

/// The path that a text handed to the program names: a file:// URL's local
/// path, else the text itself. Only a text that starts as such a URL is
/// read as one: a request may carry a million paths.
QString handedPath(const QString& text)
{
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        if (const QUrl url(text); url.isLocalFile())
            return url.toLocalFile();
    return text;
}

}  // namespace

OpeningRequest::OpeningRequest(platform::HandedPaths texts) : m_texts(std::move(texts))
{
    if (m_texts && m_texts->isEmpty())
        m_texts.reset();
}

bool OpeningRequest::openSome(const OpeningSlice& slice, XMLmodule::RefusedFiles& refused)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(slice.time);
    // What happened between the parts (a note opened, closed or taken off
    // the Notes menu, another note brought to the front) is seen.
    if (m_known)
        m_known->update();
    else
        m_known.emplace();
    m_front.clear();
    qsizetype opened = 0;
    do {
        openOne(m_texts->at(m_next++), refused);
    } while (m_next < m_texts->size() && ++opened < slice.paths && !deadline.hasExpired());
    if (m_next < m_texts->size()) {
        // What this part changed is known already; the next part looks
        // again only at what others change meanwhile.
        m_known->takeOwnChanges();
        return false;
    }
    // The keyboard may move now: a minimised note that the window manager
    // did not bring back when asked comes back as the user's choice would.
    platform::windows().restoreLeftMinimised();
    if (m_last)
        platform::ShowInFront(*m_last);
    m_texts.reset();
    m_known.reset();
    m_noNote = {};
    m_notes = {};
    m_front.clear();
    m_last.clear();
    return true;
}

void OpeningRequest::openOne(const QString& text, XMLmodule::RefusedFiles& refused)
{
    if (m_noNote.contains(text))
        return;
    platform::FolderItem file;
    if (const auto note = m_notes.constFind(text); note != m_notes.cend()) {
        if (text == m_front)
            return;
        file = *note;
    } else {
        const QString path = handedPath(text);
        if (path.isEmpty()) {
            m_noNote.insert(text);
            return;
        }
        file = platform::FolderItem(path);
    }
    OpenOutcome outcome = OpenHandedNoteFile(file, *m_known, platform::Showing::WithoutActivating);
    if (outcome.window) {
        m_notes.insert(text, file);
        m_front = text;
        m_last = &outcome.window->window();
        return;
    }
    m_noNote.insert(text);
    if (outcome.refused)
        refused.add(std::move(*outcome.refused));
}

}  // namespace commands
