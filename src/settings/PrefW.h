#pragma once
// The preferences window: one modeless window whose four tabs ("General",
// "Saving and Opening Notes", "Formats", "Printing") edit the program's
// preferences. It keeps no copy of them beside its controls: each control
// loads its key when the window opens and stores it when the window closes
// after "Save", which then writes the preferences file. "Cancel", the window
// manager's close and the program's quit store nothing.
//
// There is one window at most: _implicitInstance() finds the open one or
// makes a new one, which shows itself at once.

#include "platform/files/FolderItem.h"
#include "platform/Window.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class SelectAllEditField;

namespace settings {
class LittleArrows;
class TabPanel;
}  // namespace settings

class PrefW : public platform::Window {
    Q_OBJECT
public:
    /// The open preferences window, or a new one (shown, on "General").
    static PrefW* _implicitInstance();
    /// The open preferences window, or none.
    static PrefW* OpenWindow();

    /// Shows the window and brings it to the front.
    void Show();

    /// Set by "Save" just before the window closes: only then do the
    /// controls store their keys.
    bool OkayToSave = false;
    /// The folder chosen with "Choose" while the window is open.
    std::optional<platform::FolderItem> DefaultSaveLocation;

    /// The tab-spaces count lies in 1 .. kMaxTabSpaces (two digits).
    static constexpr int kMaxTabSpaces = 99;
    /// The margin fields' key filter: true drops the key. Digits, ".",
    /// Backspace, Tab and Delete pass; so does every key typed with Ctrl
    /// (copy, paste, cut, undo, select all).
    static bool MarginKeyDropped(const QString& key);

    // ---- controls, by their names ----
    settings::TabPanel* TabPanel1() const;
    QPushButton* CancelB() const;
    QPushButton* SaveB() const;
    QCheckBox* SavePromptCB() const;
    QCheckBox* AutoAddCB() const;
    QCheckBox* VersionCheckCB() const;
    QRadioButton* UseNormalTabsCB() const;
    QRadioButton* UseSpacesCB() const;
    QLineEdit* NumSpacesEF() const;
    settings::LittleArrows* NumSpacesLA() const;
    QComboBox* FontSizePM() const;
    QComboBox* TimeFormatPM() const;
    QComboBox* DateFormatPM() const;
    QLabel* TimeExampleST() const;
    QLabel* DateExampleST() const;
    QComboBox* FontNamePM() const;
    QComboBox* FontPrintSizePM() const;
    SelectAllEditField* TopMarginEF() const;
    SelectAllEditField* BottomMarginEF() const;
    SelectAllEditField* LeftMarginEF() const;
    SelectAllEditField* RightMarginEF() const;
    QPushButton* MaxSizeB() const;
    QRadioButton* PromptOnQuitRB() const;
    QRadioButton* AutoSaveOnQuitRB() const;
    QRadioButton* SaveCurrentNoteRB() const;
    QRadioButton* SaveAllNotesRB() const;
    QCheckBox* AutoOpenNewNotesCB() const;
    QCheckBox* AutoOpenFromLastSessionCB() const;
    QToolButton* ChooseDefaultSaveB() const;
    QLabel* DefaultSavePathST() const;

    // ---- handlers: buttons ----
    void SaveB_Action();
    void CancelB_Action();
    // "General"
    void SavePromptCB_Open();
    void SavePromptCB_Close();
    void VersionCheckCB_Open();
    void VersionCheckCB_Close();
    void AutoAddCB_Open();
    void AutoAddCB_Close();
    // "Formats"
    void UseNormalTabsCB_Open();
    void UseNormalTabsCB_Close();
    void UseSpacesCB_Open();
    void UseSpacesCB_Close();
    void NumSpacesEF_TextChange();
    void NumSpacesLA_Up();
    void NumSpacesLA_Down();
    void FontSizePM_Open();
    void FontSizePM_Close();
    void TimeFormatPM_Open();
    void TimeFormatPM_Change();
    void TimeFormatPM_Close();
    void DateFormatPM_Open();
    void DateFormatPM_Change();
    void DateFormatPM_Close();
    // "Printing"
    void FontNamePM_Open();
    void FontNamePM_Close();
    void FontPrintSizePM_Open();
    void FontPrintSizePM_Close();
    void TopMarginEF_Open();
    void TopMarginEF_Close();
    bool TopMarginEF_KeyDown(const QString& key);
    void BottomMarginEF_Open();
    void BottomMarginEF_Close();
    bool BottomMarginEF_KeyDown(const QString& key);
    void LeftMarginEF_Open();
    void LeftMarginEF_Close();
    bool LeftMarginEF_KeyDown(const QString& key);
    void RightMarginEF_Open();
    void RightMarginEF_Close();
    bool RightMarginEF_KeyDown(const QString& key);
    void MaxSizeB_Action();
    // "Saving and Opening Notes"
    void PromptOnQuitRB_Open();
    void PromptOnQuitRB_Close();
    void SaveAllNotesRB_Open();
    void SaveAllNotesRB_Close();
    void AutoOpenNewNotesCB_Open();
    void AutoOpenNewNotesCB_Close();
    void AutoOpenFromLastSessionCB_Open();
    void AutoOpenFromLastSessionCB_Close();
    void ChooseDefaultSaveB_Action();
    void DefaultSavePathST_Open();

    // framework events
    void Event_Open() override;
    void Event_Close() override;

protected:
    /// Escape acts as "Cancel".
    bool escapePressed() override;

private:
    PrefW();
    void CreateControls();
    void CreateGeneralTab();
    void CreateFormatsTab();
    void CreatePrintingTab();
    void CreateSavingTab();

    /// Places a control in window coordinates on a tab page (or on the
    /// window when page is -1), inside `parent` when given.
    template <class W>
    W* place(const QString& name, W* widget, int page, QRect rect, platform::Placement* parent = nullptr);
    template <class W> W* find(const QString& name) const;
    /// Registers a control's open and close handlers, run in creation order.
    void handle(std::function<void()> open, std::function<void()> close);
    SelectAllEditField* marginField(const QString& name, int page, QRect rect);

    void loadCheck(QCheckBox* box, const QString& key, bool defaultValue);
    void storeCheck(QCheckBox* box, const QString& key);
    void loadMargin(SelectAllEditField* field, const QString& key);
    void storeMargin(SelectAllEditField* field, const QString& key);
    void storeTabHandling(const QString& word);
    void setSpacesCount(qint64 count);

    std::vector<std::function<void()>> m_openHandlers;
    std::vector<std::function<void()>> m_closeHandlers;
    /// The printing font stored when the window opened: kept by a save
    /// while it is not installed here.
    QString m_storedPrintingFont;
};
