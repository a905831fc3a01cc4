#pragma once
// The remove-from-menu window: lists the entries of the Notes menu with a
// check box each. Okay takes every checked entry out of the note-file list,
// and, when the box under the list is on, moves their note files to the
// trash; Cancel changes nothing. One window at a time, not modal.

#include "platform/Window.h"

#include <QPointer>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QuillpadFileMenuItemClass;

namespace platform {
class ListBox;
class ListBoxView;
}  // namespace platform

class DeleteFromNotesMenuW : public platform::Window {
    Q_OBJECT
public:
    /// The open window, made and shown when none is open; an open one comes
    /// to the front as it is.
    static DeleteFromNotesMenuW* Instance();
    /// The open window, or none.
    static DeleteFromNotesMenuW* Existing();

    QLabel* StaticText1() const { return m_prompt; }
    platform::ListBox& DeleteListLB() const;
    platform::ListBoxView* DeleteListView() const { return m_listView; }
    QCheckBox* MoveToTrashCB() const { return m_moveToTrash; }
    QPushButton* CancelB() const { return m_cancel; }
    QPushButton* OkayB() const { return m_okay; }

    // Handlers, public so that tests can raise them as the controls do.
    void DeleteListLB_Open();
    /// Stripes: light grey on even rows, white on odd ones, the highlight on
    /// the selected row. Fills the whole cell.
    void DeleteListLB_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);
    void OkayB_Action();
    void CancelB_Action();

protected:
    void Event_Close() override;
    /// Cancel is the window's cancel button: Escape presses it.
    bool escapePressed() override;

private:
    DeleteFromNotesMenuW();
    /// Moves the entry's note file to the trash, telling the user when it
    /// cannot be found or cannot be moved.
    void moveNoteFileToTrash(const QuillpadFileMenuItemClass& entry);

    QLabel* m_prompt;
    platform::ListBoxView* m_listView;
    QCheckBox* m_moveToTrash;
    QPushButton* m_cancel;
    QPushButton* m_okay;
    /// The entry of each row, held weakly: an entry that left the note-file
    /// list meanwhile is passed over.
    std::vector<std::weak_ptr<QuillpadFileMenuItemClass>> m_rowEntries;

    static QPointer<DeleteFromNotesMenuW> s_window;
};
