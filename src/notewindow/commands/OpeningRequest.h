#pragma once
// One request to open note files handed to the program (the command line, a
// later launch, Open Note), opened in order a part at a time: a request of a
// million paths is worked off over many turns of the event loop, and the
// program answers in between.

#include "model/NoteFileRefusal.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "platform/files/FolderItem.h"
#include "platform/instance/InstanceChannel.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <limits>
#include <optional>

namespace commands {

/// How much of a request one part works off: paths until `time` has passed
/// since the part began, and no more than `paths` of them; one path at least.
struct OpeningSlice {
    std::chrono::milliseconds time {20};
    qsizetype paths = std::numeric_limits<qsizetype>::max();

    /// A whole request at once.
    static OpeningSlice whole()
    {
        return {std::chrono::milliseconds::max(), std::numeric_limits<qsizetype>::max()};
    }
};

/// The opening of one request. Each path is looked at once (one look at the
/// file system for its identity, when there is a note to find) and held
/// against the notes the program knows, looked at once for the request
/// (NoteFilesModule::KnownFiles) and again only when others changed them
/// between the parts; a note the request opens is taken in on its own. A
/// path that comes again in the request is not looked at again: a file it
/// named that opened no note is not named again, and the note it named comes
/// to the front again only when the request brought another note to the
/// front since, or the event loop turned meanwhile.
///
/// The notes a request opens or brings to the front show without taking
/// the keyboard (the user may type into another note meanwhile), a minimised
/// one among them too; once the request is done, the last of them comes to
/// the front and takes it.
class OpeningRequest {
public:
    /// `texts`: absolute paths or file:// URLs. They are kept as they came
    /// until the request is done: a later launch's paths count against what
    /// later launches may send until then.
    explicit OpeningRequest(platform::HandedPaths texts);

    /// Opens the next files of the request in order, as OpenHandedNoteFile
    /// opens each, until the request is done or the slice is spent. The
    /// files that open no note are added to `refused`. True once the request
    /// is done: the last note it opened or brought to the front comes to the
    /// front then, and its paths, and all it kept about them, are let go.
    bool openSome(const OpeningSlice& slice, XMLmodule::RefusedFiles& refused);
    bool done() const { return !m_texts; }

private:
    void openOne(const QString& text, XMLmodule::RefusedFiles& refused);

    platform::HandedPaths m_texts;
    qsizetype m_next = 0;
    std::optional<NoteFilesModule::KnownFiles> m_known;
    /// The texts that opened no note (or named no file).
    QSet<QString> m_noNote;
    /// The texts that opened a note or brought it to the front, with the
    /// note file they name.
    QHash<QString, platform::FolderItem> m_notes;
    /// The text whose note this part of the request last brought to the front.
    QString m_front;
    /// The window of the note the request last opened or brought to the front.
    QPointer<QWidget> m_last;
};

}  // namespace commands
