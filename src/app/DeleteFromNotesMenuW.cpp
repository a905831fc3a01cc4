/*
 * Shows the entries of the note-file list as rows with one check-box column, removes the checked
 * ones when Okay is pressed and, if asked, moves their files to the trash. DeleteListLB_Open fills
 * the rows from NoteFilesModule::FileList and keeps each row's entry at the same index in
 * m_rowEntries. OkayB_Action walks the rows against that vector, erases each checked entry that is
 * still in the list, then rebuilds the menu once and closes. s_window holds the single window;
 * Instance makes or raises it, and Event_Close clears it. HeadedList joins a heading strip to the
 * list view so that they act as one control.
 */
#include "app/DeleteFromNotesMenuW.h"

#include "app/TrashNames.h"
#include "notewindow/commands/NoteFilesModule.h"
#include "notewindow/commands/QuillpadFileMenuItemClass.h"
#include "platform/Dialogs.h"
#include "platform/FocusRing.h"
#include "platform/Graphics.h"
#include "platform/Keys.h"
#include "platform/ListBox.h"
#include "platform/ListBoxView.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns a copy of the application font at the given point size. The prompt, the heading and the
// rows all use it.
QFont systemFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    return font;
}

/// The list box under its one column heading, as one control.
class HeadedList : public QWidget {
public:
    // The heading model has no rows and one column, so it only carries the label that the header
    // view shows.
    HeadedList(platform::ListBoxView* view, const QString& heading) : m_headings(0, 1)
    {
        m_headings.setHorizontalHeaderLabels({heading});
        auto* header = new QHeaderView(Qt::Horizontal, this);
        header->setModel(&m_headings);
        header->setStretchLastSection(true);
        header->setSectionsClickable(false);
        header->setFont(systemFont(10));
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The header height is fixed from its size hint, so the layout gives all the extra height
        // to the list view.
        header->setFixedHeight(header->sizeHint().height());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(header);
        layout->addWidget(view);
        // Giving the list view focus through this proxy means that focusing the composite focuses
        // the rows.
        setFocusProxy(view);
    }

private:
    QStandardItemModel m_headings;
};

}  // namespace

// Being a QPointer, this becomes null by itself if the window object is destroyed.
QPointer<DeleteFromNotesMenuW> DeleteFromNotesMenuW::s_window;

// A new window is built, filled and shown. An existing one is restored from minimised, raised and
// activated without being refilled.
DeleteFromNotesMenuW* DeleteFromNotesMenuW::Instance()
{
    if (!s_window) {
        s_window = new DeleteFromNotesMenuW;
        s_window->Open();
        s_window->show();
        return s_window;
    }
    s_window->showNormal();
    s_window->raise();
    s_window->activateWindow();
    return s_window;
}

DeleteFromNotesMenuW* DeleteFromNotesMenuW::Existing()
{
    return s_window;
}

DeleteFromNotesMenuW::DeleteFromNotesMenuW()
    : platform::Window(platform::FrameKind::Document),
      m_prompt(new QLabel),
      m_listView(new platform::ListBoxView(std::make_unique<platform::ListBox>(1))),
      m_moveToTrash(new QCheckBox),
      m_cancel(new QPushButton),
      m_okay(new QPushButton)
{
    // A document window without a close box: Okay or Cancel ends it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setTitle(QStringLiteral("Delete From Note List"));
    setBackColor(palette().color(QPalette::Window));
    setHasBackColor(true);
    // The frame's measures (least 300 wide, at most 400) count two pixels
    // more than the content. The window opens centred on the main screen.
    constexpr int width = 298;
    constexpr int height = 350;
    // The window is centred on screen 0's available area. For example, on a 1920×1080 area at the
    // origin, the left edge is (1920−298)/2 = 811 and the top is (1080−350)/2 = 365.
    const QRect screen = platform::screens().availableBounds(0);
    setBounds(screen.left() + (screen.width() - width) / 2, screen.top() + (screen.height() - height) / 2,
              width, height);
    setMinimumBounds(298, 350);
    // The width can grow by 100 from its least of 298. The height of 32000 is effectively
    // unbounded.
    setMaximumSize(398, 32000);

    m_prompt->setText(QStringLiteral("Place a check next to each item\nyou wish to remove from the menu:"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_prompt->setWordWrap(true);
    m_prompt->setFont(systemFont(10));
    addControl(QStringLiteral("StaticText1"), m_prompt, 20, 14, 258, 35, {true, true, true, false});

    platform::ListBox& list = DeleteListLB();
    list.DefaultRowHeight(16);
    list.EnableDragReorder(false);
    m_listView->setFont(systemFont(10));
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* headed = new HeadedList(m_listView, QStringLiteral("Note Title"));
    // The frame wraps the heading and the list together, so the focus ring outlines both.
    auto* framed = new QFrame;
    framed->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(framed);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(headed);
    framed->setFocusProxy(m_listView);
    platform::FocusRing::attach(framed);
    addControl(QStringLiteral("DeleteListLB"), framed, 20, 51, 258, 224, {true, true, true, true});
    list.CellBackgroundPaint = [this](QPainter& g, const QRect& cell, int row, int column) {
        DeleteListLB_CellBackgroundPaint(g, cell, row, column);
        return true;
    };
    // Space ticks or clears the selected row, so the list works without a mouse.
    list.KeyDown = [this](const QString& key) {
        platform::ListBox& rows = DeleteListLB();
        const int row = rows.ListIndex();
        // Any other key returns false, as does Space when no row is selected (ListIndex below 0).
        if (key != platform::keyOf(platform::KeyCode::Space) || row < 0)
            return false;
        // This toggles the check as a user click would.
        rows.UserToggledCheck(row, 0);
        return true;
    };

    m_moveToTrash->setText(QStringLiteral("Move Selected Item(s) to the Trash"));
    m_moveToTrash->setChecked(false);
    addControl(QStringLiteral("MoveToTrashCB"), m_moveToTrash, 20, 281, 258, 20, {true, false, true, true});

    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    addControl(QStringLiteral("CancelB"), m_cancel, 20, 309, 69, 20, {true, false, false, true});

    m_okay->setText(QStringLiteral("Okay"));
    m_okay->setAutoDefault(false);
    // Neither Enter nor Return presses Okay, so removing entries always needs an explicit click.
    m_okay->setDefault(false);
    addControl(QStringLiteral("OkayB"), m_okay, 209, 310, 69, 20, {false, false, true, true});

    connect(m_okay, &QPushButton::clicked, this, &DeleteFromNotesMenuW::OkayB_Action);
    connect(m_cancel, &QPushButton::clicked, this, &DeleteFromNotesMenuW::CancelB_Action);

    DeleteListLB_Open();
}

platform::ListBox& DeleteFromNotesMenuW::DeleteListLB() const
{
    return m_listView->list();
}

// m_rowEntries is cleared and refilled in step with AddRow, so row n maps to m_rowEntries[n]. This
// relies on the list having no rows before it is filled. The cell tag also carries the entry's raw
// pointer.
void DeleteFromNotesMenuW::DeleteListLB_Open()
{
    platform::ListBox& list = DeleteListLB();
    list.ColumnType(0, platform::ListBox::TypeCheckBox);
    m_rowEntries.clear();
    for (const NoteFilesModule::Entry& entry : NoteFilesModule::FileList) {
        list.AddRow(entry->Text);
        list.CellTag(list.LastIndex(), 0, platform::ListTag(static_cast<void*>(entry.get())));
        m_rowEntries.push_back(entry);
    }
}

void DeleteFromNotesMenuW::DeleteListLB_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int)
{
    QColor colour;
    // Selection wins over the stripes. Row 0 is grey (235), row 1 white, row 2 grey, and so on.
    if (DeleteListLB().Selected(row))
        colour = platform::HighlightColor();
    else if (row % 2 == 0)
        colour = platform::RGB(235, 235, 235);
    else
        colour = platform::RGB(255, 255, 255);
    g.fillRect(cell, colour);
}

// Entries are matched by pointer identity, not by row position in FileList. Erasing one entry
// therefore never changes which entry a later row refers to.
void DeleteFromNotesMenuW::OkayB_Action()
{
    platform::ListBox& list = DeleteListLB();
    for (int row = 0; row < list.ListCount(); ++row) {
        // Rows past the end of m_rowEntries have no recorded entry and are skipped.
        if (!list.CellCheck(row, 0) || row >= int(m_rowEntries.size()))
            continue;
        const std::shared_ptr<QuillpadFileMenuItemClass> entry = m_rowEntries[std::size_t(row)].lock();
        auto& files = NoteFilesModule::FileList;
        const auto found = std::find_if(files.begin(), files.end(),
                                        [&](const NoteFilesModule::Entry& e) { return e == entry; });
        if (!entry || found == files.end())
            continue;  // it left the list while the window was open
        // The trash move is tried before the erase. The entry leaves the list whether or not the
        // move succeeds, and both messages say so.
        if (m_moveToTrash->isChecked())
            moveNoteFileToTrash(*entry);
        files.erase(found);
    }
    // The menu is rebuilt once after all removals, even when nothing was checked.
    NoteFilesModule::UpdateMenu();
    Close();
}

void DeleteFromNotesMenuW::moveNoteFileToTrash(const QuillpadFileMenuItemClass& entry)
{
    const QString& le = platform::kLineEnding;
    const platform::FolderItem file = entry.File();
    // A null file gets the missing-file message without a path; a file that exists nowhere gets
    // its shown path appended.
    if (file.isNull() || !file.exists()) {
        platform::dialogs().message(
            this,
            QStringLiteral("The File: ") + entry.Text + QStringLiteral(" does not exist!") + le + le +
                QStringLiteral("The file may be been moved, or has already been deleted.  It could not "
                               "be moved to the trash.  However, it has been removed from the menu.") +
                (file.isNull() ? QString() : le + le + file.shownPath()));
        return;
    }
    // On failure the message includes the error text from the move and the file's path.
    const platform::TrashMove move = app::MoveNoteFileToTrash(file);
    if (!move.moved)
        platform::dialogs().message(this,
                                    QStringLiteral("The File: ") + entry.Text +
                                        QStringLiteral(" could not be moved to the trash!") + le + le +
                                        move.error +
                                        QStringLiteral("  The file is still where it was.  However, it has "
                                                       "been removed from the menu.") +
                                        le + le + file.shownPath());
}

void DeleteFromNotesMenuW::CancelB_Action()
{
    Close();
}

// The pointer is cleared only if it still names this window, so the next Instance call builds a
// fresh, refilled window.
void DeleteFromNotesMenuW::Event_Close()
{
    // Closed by either button, the window ends; the next command makes a new one.
    if (s_window == this)
        s_window = nullptr;
}

// Escape goes through the Cancel button's click, so it closes by the same path as Cancel.
// Returning true marks the key as handled.
bool DeleteFromNotesMenuW::escapePressed()
{
    m_cancel->click();
    return true;
}
