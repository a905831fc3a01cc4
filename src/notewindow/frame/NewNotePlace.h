#pragma once
// Where a new note window opens.

#include <QPoint>
#include <QSize>

namespace frame {

/// The top-left corner for a new note window of the given size: 60 pixels
/// into the main screen's free area, moved 20 pixels down and to the right
/// for each shown window of the program already standing there, so that a
/// new note never hides exactly behind another one. Where the next step would
/// leave the free area, the first place is taken again.
QPoint NewNotePlace(const QSize& size);

/// Where a note window is put as it is made.
enum class Placing {
    AsNewNote,  ///< at NewNotePlace
    ByCaller,   ///< the caller puts it before it shows (a note read from its
                ///< file goes where it was): no place is looked for
};

}  // namespace frame
