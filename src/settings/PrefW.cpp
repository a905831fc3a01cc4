/*
 * Builds and runs the single preferences window. The constructor places every control at its
 * design rectangle, on the window or on a page of the tab panel, fits the layout to the desktop's
 * fonts and fixes the window's size. Each control that holds a preference registers an open
 * handler, which loads its key from XMLPreferences, and usually a close handler, which stores it
 * only while OkayToSave is set; Event_Open and Event_Close run them in registration order. Save
 * sets OkayToSave, stores a chosen folder, closes and then writes the preference file; Cancel and
 * Escape clear it and close, so nothing is stored.
 */
#include "settings/PrefW.h"

#include "model/XMLPreferences.h"
#include "notewindow/frame/SelectAllEditField.h"
#include "outline/Stamps.h"
#include "platform/Dialogs.h"
#include "platform/Keys.h"
#include "platform/Screens.h"
#include "platform/text/Text.h"
#include "settings/FitToFont.h"
#include "settings/LittleArrows.h"
#include "settings/PathLabel.h"
#include "settings/ProgramShortcuts.h"
#include "settings/ShellHooks.h"
#include "settings/TabPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// The tab pages.
constexpr int kGeneral = 0;
constexpr int kSaving = 1;
constexpr int kFormats = 2;
constexpr int kPrinting = 3;
// The page value for controls placed on the window itself rather than on a tab page.
constexpr int kWindow = -1;

// The keys and defaults of the window.
const QString kPromptOnDelete = QStringLiteral("PromptOnDelete");
const QString kAutoAdd = QStringLiteral("AutoAdd");
const QString kVersionChecking = QStringLiteral("VersionChecking");
const QString kPromptOnQuit = QStringLiteral("PromptOnQuit");
const QString kSaveAllNotes = QStringLiteral("SaveAllNotes");
const QString kAutoOpen = QStringLiteral("AutoOpen");
const QString kOpenFilesFromLastSession = QStringLiteral("OpenFilesFromLastSession");
const QString kDefaultSaveLocation = QStringLiteral("DefaultSaveLocation");
const QString kTabHandling = QStringLiteral("TabHandling");
const QString kTabHandlingNum = QStringLiteral("TabHandlingNum");
const QString kDefaultFontSize = QStringLiteral("DefaultFontSize");
const QString kTimeFormat = QStringLiteral("TimeFormat");
const QString kDateFormat = QStringLiteral("DateFormat");
const QString kDefaultPrintingFont = QStringLiteral("DefaultPrintingFont");
const QString kDefaultFontPrintSize = QStringLiteral("DefaultFontPrintSize");
const QString kTopMargin = QStringLiteral("TopMargin");
const QString kBottomMargin = QStringLiteral("BottomMargin");
const QString kLeftMargin = QStringLiteral("LeftMargin");
const QString kRightMargin = QStringLiteral("RightMargin");

const QString kTab = QStringLiteral("Tab");
const QString kSpaces = QStringLiteral("Spaces");
// The margin text used when a margin key is missing, and the one "Max page size" sets.
const QString kDefaultMargin = QStringLiteral(".25");

QPointer<PrefW>& instance()
{
    // Goes null by itself when the window is deleted, so the next request builds a new one.
    static QPointer<PrefW> window;
    return window;
}

/// Lets the keyboard step a read-only count: Up and Down act as the little
/// arrows beside it, which never take the focus themselves.
class ArrowKeySteps : public QObject {
public:
    // Installed below with the count field as its parent, so it is deleted with the field.
    ArrowKeySteps(QObject* parent, std::function<void()> up, std::function<void()> down)
        : QObject(parent), m_up(std::move(up)), m_down(std::move(down))
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Up and Down are consumed and run the matching step; every other event goes on to the
            // field.
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                (key == Qt::Key_Up ? m_up : m_down)();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_up;
    std::function<void()> m_down;
};

QComboBox* popupMenu(const QStringList& items, int selected)
{
    // An index of -1 leaves no item chosen; the time and date menus start that way so that Open's
    // selection always changes the index and fires currentIndexChanged, which fills their
    // examples.
    auto* menu = new QComboBox;
    menu->addItems(items);
    menu->setCurrentIndex(selected);
    return menu;
}

QLabel* staticText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A caption may reach over the field below it by a pixel: clicks go
    // through it to the field.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

/// The widest text that a format pop-up's example can show here: the form
/// applied to a moment of every month and weekday (and a late hour).
QString widestExample(outline::StampKind kind, const QStringList& forms, const QFontMetrics& metrics)
{
    QString widest;
    for (const QString& form : forms) {
        for (int month = 1; month <= 12; ++month) {
            // Days 22 to 28 are seven days in a row, so each month contributes every weekday.
            for (int day = 22; day <= 28; ++day) {
                const QString text =
                    outline::StampText(kind, form, QDateTime(QDate(2026, month, day), QTime(23, 58, 58)));
                // Only a strictly wider text replaces the widest so far, so of equal widths the
                // first found is kept.
                if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest))
                    widest = text;
            }
        }
    }
    return widest;
}

/// Selects every item whose text satisfies `equal` (the last one stays selected).
template <class Equal> void selectEvery(QComboBox* menu, Equal equal)
{
    // When no item matches, the current selection is left as it was.
    for (int i = 0; i < menu->count(); ++i) {
        if (equal(menu->itemText(i)))
            menu->setCurrentIndex(i);
    }
}

}  // namespace

// ---------------------------------------------------------------- the one window

PrefW* PrefW::_implicitInstance()
{
    QPointer<PrefW>& window = instance();
    // Builds the window only when none exists; the constructor shows it.
    if (!window)
        window = new PrefW;
    return window;
}

PrefW* PrefW::OpenWindow()
{
    return instance();
}

void PrefW::Show()
{
    show();
    raise();
    activateWindow();
}

// The order matters: the controls must exist before FitToFont measures them, the examples must
// still hold their widest text while it does, and the size is fixed and the window centred only
// after scaling.
PrefW::PrefW() : platform::Window(platform::FrameKind::Document)
{
    // The layout record: a document window with a minimise button and no
    // close box or zoom button, not resizable, centred on the main screen.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setTitle(QStringLiteral("Quillpads Preferences"));
    setBounds(0, 0, 408, 350);
    CreateControls();
    settings::FitToFont(*this);
    // Emptied once fitted; the time and date handlers fill them with the present moment.
    TimeExampleST()->clear();
    DateExampleST()->clear();
    setFixedSize(Width(), Height());
    settings::InstallProgramShortcuts(*this);
    // Centred on the first screen, or on a 1024 × 768 area when no screen is reported.
    const QRect screen =
        platform::screens().count() > 0 ? platform::screens().bounds(0) : QRect(0, 0, 1024, 768);
    setBounds(screen.x() + (screen.width() - Width()) / 2, screen.y() + (screen.height() - Height()) / 2,
              Width(), Height());
    // Called once every control exists and the layout is final.
    Open();
    show();
}

// ---------------------------------------------------------------- controls

template <class W>
W* PrefW::place(const QString& name, W* widget, int page, QRect rect, platform::Placement* parent)
{
    // Controls for kWindow go on the window; any other page takes the tab panel as its default
    // parent.
    settings::TabPanel* panel = page == kWindow ? nullptr : TabPanel1();
    if (!parent && panel)
        parent = placement(QStringLiteral("TabPanel1"));
    addControl(name, widget, rect.x(), rect.y(), rect.width(), rect.height(), {}, parent);
    // Only a control whose parent is the panel itself joins the page; one placed inside a group
    // box gets the group's placement and is not added to a page here.
    if (panel && parent == placement(QStringLiteral("TabPanel1")))
        panel->addToPage(page, widget);
    return widget;
}

template <class W> W* PrefW::find(const QString& name) const
{
    // Null when no control has that name or it is of another type.
    return qobject_cast<W*>(control(name));
}

void PrefW::handle(std::function<void()> open, std::function<void()> close)
{
    // An empty handler is skipped, so a control may register only an open handler.
    if (open)
        m_openHandlers.push_back(std::move(open));
    if (close)
        m_closeHandlers.push_back(std::move(close));
}

void PrefW::CreateControls()
{
    // Page titles in the order of kGeneral, kSaving, kFormats and kPrinting.
    auto* panel =
        new settings::TabPanel({QStringLiteral("General"), QStringLiteral("Saving and Opening Notes"),
                                QStringLiteral("Formats"), QStringLiteral("Printing")});
    place(QStringLiteral("TabPanel1"), panel, kWindow, {20, 14, 368, 291});

    auto* cancel = place(QStringLiteral("CancelB"), new QPushButton(QStringLiteral("Cancel")), kWindow,
                         {129, 317, 69, 20});
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &PrefW::CancelB_Action);
    auto* save =
        place(QStringLiteral("SaveB"), new QPushButton(QStringLiteral("Save")), kWindow, {210, 317, 69, 20});
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &PrefW::SaveB_Action);

    // The pages are built in this order, which is also the order in which their open and close
    // handlers run.
    CreateGeneralTab();
    CreateFormatsTab();
    CreatePrintingTab();
    CreateSavingTab();
    // Tab goes from the tabs through the shown page's controls to the two
    // buttons, not from the tabs to the buttons first.
    QWidget* last = previousInFocusChain();
    // The window's previous widget in the focus chain is the last one; the walk goes back past
    // controls that take no focus, such as the Choose button and the labels.
    while (last != this && last->focusPolicy() == Qt::NoFocus)
        last = last->previousInFocusChain();
    // Cancel and Save move to the end of the chain, unless Save already ends it or nothing
    // focusable was found.
    if (last != this && last != save) {
        QWidget::setTabOrder(last, cancel);
        QWidget::setTabOrder(cancel, save);
    }
    // The General page is shown first.
    panel->setValue(kGeneral);
}

void PrefW::CreateGeneralTab()
{
    place(QStringLiteral("SavePromptCB"), new QCheckBox(QStringLiteral("Prompt when you delete a Note Item")),
          kGeneral, {38, 51, 275, 20});
    // Each check box loads its key on open and stores it on close.
    handle([this] { SavePromptCB_Open(); }, [this] { SavePromptCB_Close(); });
    place(QStringLiteral("AutoAddCB"), new QCheckBox(QStringLiteral("Auto Add a Blank Line to Note Windows")),
          kGeneral, {38, 83, 308, 20});
    handle([this] { AutoAddCB_Open(); }, [this] { AutoAddCB_Close(); });
    place(QStringLiteral("VersionCheckCB"),
          new QCheckBox(QStringLiteral("Check for a new version when Quillpads launches")), kGeneral,
          {38, 115, 308, 20});
    handle([this] { VersionCheckCB_Open(); }, [this] { VersionCheckCB_Close(); });
}

void PrefW::CreateFormatsTab()
{
    auto* group =
        place(QStringLiteral("TabHandlingGB"), new QGroupBox(QStringLiteral("Tab Handling for Note Text")),
              kFormats, {34, 50, 164, 86});
    // The group box's placement, used as the parent of the controls inside it.
    platform::Placement* groupPlace = placement(QStringLiteral("TabHandlingGB"));
    // The two buttons are one exclusive group of their own.
    auto* tabButtons = new QButtonGroup(group);
    auto* normal =
        place(QStringLiteral("UseNormalTabsCB"), new QRadioButton(QStringLiteral("Use a Normal Tab")),
              kFormats, {43, 73, 123, 20}, groupPlace);
    handle([this] { UseNormalTabsCB_Open(); }, [this] { UseNormalTabsCB_Close(); });
    auto* spaces = place(QStringLiteral("UseSpacesCB"), new QRadioButton(QStringLiteral("Use Spaces:")),
                         kFormats, {43, 99, 89, 20}, groupPlace);
    handle([this] { UseSpacesCB_Open(); }, [this] { UseSpacesCB_Close(); });
    tabButtons->addButton(normal);
    tabButtons->addButton(spaces);
    // The starting choice; UseNormalTabsCB_Open and UseSpacesCB_Open each check their button only
    // when the stored word matches it, so a stored word matching neither leaves Spaces checked.
    spaces->setChecked(true);

    auto* count =
        place(QStringLiteral("NumSpacesEF"), new QLineEdit, kFormats, {135, 99, 30, 20}, groupPlace);
    // The count cannot be typed; it changes only through the arrows, the Up and Down keys and
    // setSpacesCount.
    count->setReadOnly(true);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The count is reached by Tab and stepped with the Up and Down keys.
    count->setFocusPolicy(Qt::StrongFocus);
    // Up and Down on the field run the same steps as the little arrows.
    count->installEventFilter(new ArrowKeySteps(
        count, [this] { NumSpacesLA_Up(); }, [this] { NumSpacesLA_Down(); }));
    // Every new text, also one set by the code, is clamped by NumSpacesEF_TextChange.
    connect(count, &QLineEdit::textChanged, this, &PrefW::NumSpacesEF_TextChange);
    auto* arrows = place(QStringLiteral("NumSpacesLA"), new settings::LittleArrows, kFormats,
                         {171, 98, 13, 23}, groupPlace);
    arrows->Up = [this] { NumSpacesLA_Up(); };
    arrows->Down = [this] { NumSpacesLA_Down(); };

    // Starts on "10"; FontSizePM_Open then selects the stored size.
    place(QStringLiteral("FontSizePM"),
          popupMenu({QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
                     QStringLiteral("14")},
                    0),
          kFormats, {210, 68, 164, 20});
    handle([this] { FontSizePM_Open(); }, [this] { FontSizePM_Close(); });
    place(QStringLiteral("StaticText1"), staticText(QStringLiteral("Default Font Size")), kFormats,
          {210, 48, 100, 20});

    auto* time = place(QStringLiteral("TimeFormatPM"),
                       popupMenu({QStringLiteral("Long Time"), QStringLiteral("Short Time")}, -1), kFormats,
                       {34, 181, 164, 20});
    // A new time form shows its example of the present moment at once.
    connect(time, &QComboBox::currentIndexChanged, this, &PrefW::TimeFormatPM_Change);
    handle([this] { TimeFormatPM_Open(); }, [this] { TimeFormatPM_Close(); });
    place(QStringLiteral("StaticText2"), staticText(QStringLiteral("Time Format")), kFormats,
          {34, 161, 100, 20});
    auto* date = place(QStringLiteral("DateFormatPM"),
                       popupMenu({QStringLiteral("Long Date"), QStringLiteral("Abbreviated Date"),
                                  QStringLiteral("Short Date")},
                                 -1),
                       kFormats, {210, 181, 164, 20});
    connect(date, &QComboBox::currentIndexChanged, this, &PrefW::DateFormatPM_Change);
    handle([this] { DateFormatPM_Open(); }, [this] { DateFormatPM_Close(); });
    place(QStringLiteral("StaticText3"), staticText(QStringLiteral("Date Format")), kFormats,
          {210, 161, 100, 20});
    // The examples hold the widest text they can show while the window is
    // fitted to the desktop's fonts; opening shows the present moment.
    const QFontMetrics metrics(font());
    // The widest example is measured in the window's font.
    place(QStringLiteral("TimeExampleST"),
          staticText(widestExample(outline::StampKind::Time,
                                   {QStringLiteral("Long Time"), QStringLiteral("Short Time")}, metrics)),
          kFormats, {32, 201, 166, 20});
    place(QStringLiteral("DateExampleST"),
          staticText(widestExample(
              outline::StampKind::Date,
              {QStringLiteral("Long Date"), QStringLiteral("Abbreviated Date"), QStringLiteral("Short Date")},
              metrics)),
          kFormats, {210, 201, 164, 20});
}

SelectAllEditField* PrefW::marginField(const QString& name, int page, QRect rect)
{
    // A margin field on the given page, whose Tab key moves the focus on instead of typing.
    auto* field = place(name, new SelectAllEditField(nullptr, false), page, rect);
    field->setTabChangesFocus(true);
    return field;
}

void PrefW::CreatePrintingTab()
{
    // Empty until FontNamePM_Open fills it with the installed families.
    place(QStringLiteral("FontNamePM"), popupMenu({}, 0), kPrinting, {34, 66, 164, 20});
    handle([this] { FontNamePM_Open(); }, [this] { FontNamePM_Close(); });
    place(QStringLiteral("StaticText4"), staticText(QStringLiteral("Font")), kPrinting, {34, 46, 100, 20});
    // Starts on index 2, the "10" item, which is also the default of the stored size.
    place(QStringLiteral("FontPrintSizePM"),
          popupMenu({QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                     QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14")},
                    2),
          kPrinting, {34, 108, 164, 20});
    handle([this] { FontPrintSizePM_Open(); }, [this] { FontPrintSizePM_Close(); });
    place(QStringLiteral("StaticText5"), staticText(QStringLiteral("Font Size")), kPrinting,
          {34, 88, 100, 20});
    place(QStringLiteral("MarginsGB"), new QGroupBox(QStringLiteral("Margins (inches)")), kPrinting,
          {210, 49, 160, 160});

    // One entry per margin, with names, captions, rectangles and member handlers, so one loop
    // places all four.
    struct Margin {
        QString field;
        QString label;
        QString caption;
        QRect fieldRect;
        QRect labelRect;
        void (PrefW::*open)();
        void (PrefW::*close)();
        bool (PrefW::*keyDown)(const QString&);
    };
    const Margin margins[] = {
        {QStringLiteral("TopMarginEF"),
         QStringLiteral("StaticText6"),
         QStringLiteral("Top"),
         {222, 88, 60, 22},
         {222, 69, 60, 20},
         &PrefW::TopMarginEF_Open,
         &PrefW::TopMarginEF_Close,
         &PrefW::TopMarginEF_KeyDown},
        {QStringLiteral("BottomMarginEF"),
         QStringLiteral("StaticText7"),
         QStringLiteral("Bottom"),
         {297, 88, 60, 22},
         {297, 69, 60, 20},
         &PrefW::BottomMarginEF_Open,
         &PrefW::BottomMarginEF_Close,
         &PrefW::BottomMarginEF_KeyDown},
        {QStringLiteral("LeftMarginEF"),
         QStringLiteral("StaticText8"),
         QStringLiteral("Left"),
         {222, 140, 60, 22},
         {222, 121, 60, 20},
         &PrefW::LeftMarginEF_Open,
         &PrefW::LeftMarginEF_Close,
         &PrefW::LeftMarginEF_KeyDown},
        {QStringLiteral("RightMarginEF"),
         QStringLiteral("StaticText9"),
         QStringLiteral("Right"),
         {297, 140, 60, 22},
         {297, 121, 60, 20},
         &PrefW::RightMarginEF_Open,
         &PrefW::RightMarginEF_Close,
         &PrefW::RightMarginEF_KeyDown},
    };
    for (const Margin& m : margins) {
        SelectAllEditField* field = marginField(m.field, kPrinting, m.fieldRect);
        // The field asks the margin's KeyDown handler about each key; the member pointer is
        // captured by value, since the table is gone once this function returns.
        field->KeyDown = [this, keyDown = m.keyDown](const QString& key) { return (this->*keyDown)(key); };
        handle([this, open = m.open] { (this->*open)(); }, [this, close = m.close] { (this->*close)(); });
        place(m.label, staticText(m.caption), kPrinting, m.labelRect);
    }

    auto* maxSize = place(QStringLiteral("MaxSizeB"), new QPushButton(QStringLiteral("Max page size")),
                          kPrinting, {222, 174, 135, 20});
    maxSize->setAutoDefault(false);
    connect(maxSize, &QPushButton::clicked, this, &PrefW::MaxSizeB_Action);
}

void PrefW::CreateSavingTab()
{
    auto* quitGroup =
        place(QStringLiteral("GroupBox1"), new QGroupBox(QStringLiteral("Save on Quit Behavior")), kSaving,
              {38, 46, 332, 50});
    auto* saveGroup = place(QStringLiteral("GroupBox2"), new QGroupBox(QStringLiteral("Save Behavior")),
                            kSaving, {38, 105, 332, 50});
    Q_UNUSED(saveGroup);

    // Each pair of radio buttons is one exclusive group of its own.
    auto* quitButtons = new QButtonGroup(quitGroup);
    auto* prompt =
        place(QStringLiteral("PromptOnQuitRB"), new QRadioButton(QStringLiteral("Prompt to Save Notes")),
              kSaving, {48, 68, 150, 20});
    // One handler pair covers both quit buttons: opening checks one or the other, closing stores
    // whether Prompt is checked.
    handle([this] { PromptOnQuitRB_Open(); }, [this] { PromptOnQuitRB_Close(); });
    auto* autoSave =
        place(QStringLiteral("AutoSaveOnQuitRB"), new QRadioButton(QStringLiteral("Auto Save All Notes")),
              kSaving, {210, 68, 150, 20});
    quitButtons->addButton(prompt);
    quitButtons->addButton(autoSave);
    // The starting choice, replaced by PromptOnQuitRB_Open.
    autoSave->setChecked(true);

    auto* saveButtons = new QButtonGroup(quitGroup);
    auto* current = place(QStringLiteral("SaveCurrentNoteRB"),
                          new QRadioButton(QStringLiteral("Save Current Note")), kSaving, {48, 127, 150, 20});
    auto* all = place(QStringLiteral("SaveAllNotesRB"), new QRadioButton(QStringLiteral("Save All Notes")),
                      kSaving, {210, 127, 150, 20});
    // One handler pair covers both save buttons, through "Save All Notes".
    handle([this] { SaveAllNotesRB_Open(); }, [this] { SaveAllNotesRB_Close(); });
    saveButtons->addButton(current);
    saveButtons->addButton(all);
    // The starting choice, replaced by SaveAllNotesRB_Open.
    all->setChecked(true);

    place(QStringLiteral("AutoOpenNewNotesCB"), new QCheckBox(QStringLiteral("Auto-Open New Notes")), kSaving,
          {38, 159, 308, 20});
    handle([this] { AutoOpenNewNotesCB_Open(); }, [this] { AutoOpenNewNotesCB_Close(); });
    place(QStringLiteral("AutoOpenFromLastSessionCB"),
          new QCheckBox(QStringLiteral("Auto-Open Notes that are Open when Quit")), kSaving,
          {38, 184, 308, 20});
    handle([this] { AutoOpenFromLastSessionCB_Open(); }, [this] { AutoOpenFromLastSessionCB_Close(); });

    place(QStringLiteral("GroupBox3"), new QGroupBox(QStringLiteral("Default Save Location")), kSaving,
          {38, 216, 332, 80});
    auto* choose = place(QStringLiteral("ChooseDefaultSaveB"), new QToolButton, kSaving, {48, 237, 60, 18});
    choose->setText(QStringLiteral("Choose"));
    choose->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reached by the mouse only; the focus-chain walk in CreateControls passes over it.
    choose->setFocusPolicy(Qt::NoFocus);
    connect(choose, &QToolButton::clicked, this, &PrefW::ChooseDefaultSaveB_Action);
    // "Path" shows until DefaultSavePathST_Open finds a stored folder.
    place(QStringLiteral("DefaultSavePathST"), new settings::PathLabel(QStringLiteral("Path")), kSaving,
          {120, 237, 240, 50});
    // No close handler: a chosen folder is stored by SaveB_Action instead.
    handle([this] { DefaultSavePathST_Open(); }, nullptr);
}

settings::TabPanel* PrefW::TabPanel1() const
{
    // Each accessor looks its control up by name through find and is null when it is missing.
    return find<settings::TabPanel>(QStringLiteral("TabPanel1"));
}
QPushButton* PrefW::CancelB() const
{
    return find<QPushButton>(QStringLiteral("CancelB"));
}
QPushButton* PrefW::SaveB() const
{
    return find<QPushButton>(QStringLiteral("SaveB"));
}
QCheckBox* PrefW::SavePromptCB() const
{
    return find<QCheckBox>(QStringLiteral("SavePromptCB"));
}
QCheckBox* PrefW::AutoAddCB() const
{
    return find<QCheckBox>(QStringLiteral("AutoAddCB"));
}
QCheckBox* PrefW::VersionCheckCB() const
{
    return find<QCheckBox>(QStringLiteral("VersionCheckCB"));
}
QRadioButton* PrefW::UseNormalTabsCB() const
{
    return find<QRadioButton>(QStringLiteral("UseNormalTabsCB"));
}
QRadioButton* PrefW::UseSpacesCB() const
{
    return find<QRadioButton>(QStringLiteral("UseSpacesCB"));
}
QLineEdit* PrefW::NumSpacesEF() const
{
    return find<QLineEdit>(QStringLiteral("NumSpacesEF"));
}
settings::LittleArrows* PrefW::NumSpacesLA() const
{
    return find<settings::LittleArrows>(QStringLiteral("NumSpacesLA"));
}
QComboBox* PrefW::FontSizePM() const
{
    return find<QComboBox>(QStringLiteral("FontSizePM"));
}
QComboBox* PrefW::TimeFormatPM() const
{
    return find<QComboBox>(QStringLiteral("TimeFormatPM"));
}
QComboBox* PrefW::DateFormatPM() const
{
    return find<QComboBox>(QStringLiteral("DateFormatPM"));
}
QLabel* PrefW::TimeExampleST() const
{
    return find<QLabel>(QStringLiteral("TimeExampleST"));
}
QLabel* PrefW::DateExampleST() const
{
    return find<QLabel>(QStringLiteral("DateExampleST"));
}
QComboBox* PrefW::FontNamePM() const
{
    return find<QComboBox>(QStringLiteral("FontNamePM"));
}
QComboBox* PrefW::FontPrintSizePM() const
{
    return find<QComboBox>(QStringLiteral("FontPrintSizePM"));
}
SelectAllEditField* PrefW::TopMarginEF() const
{
    return find<SelectAllEditField>(QStringLiteral("TopMarginEF"));
}
SelectAllEditField* PrefW::BottomMarginEF() const
{
    return find<SelectAllEditField>(QStringLiteral("BottomMarginEF"));
}
SelectAllEditField* PrefW::LeftMarginEF() const
{
    return find<SelectAllEditField>(QStringLiteral("LeftMarginEF"));
}
SelectAllEditField* PrefW::RightMarginEF() const
{
    return find<SelectAllEditField>(QStringLiteral("RightMarginEF"));
}
QPushButton* PrefW::MaxSizeB() const
{
    return find<QPushButton>(QStringLiteral("MaxSizeB"));
}
QRadioButton* PrefW::PromptOnQuitRB() const
{
    return find<QRadioButton>(QStringLiteral("PromptOnQuitRB"));
}
QRadioButton* PrefW::AutoSaveOnQuitRB() const
{
    return find<QRadioButton>(QStringLiteral("AutoSaveOnQuitRB"));
}
QRadioButton* PrefW::SaveCurrentNoteRB() const
{
    return find<QRadioButton>(QStringLiteral("SaveCurrentNoteRB"));
}
QRadioButton* PrefW::SaveAllNotesRB() const
{
    return find<QRadioButton>(QStringLiteral("SaveAllNotesRB"));
}
QCheckBox* PrefW::AutoOpenNewNotesCB() const
{
    return find<QCheckBox>(QStringLiteral("AutoOpenNewNotesCB"));
}
QCheckBox* PrefW::AutoOpenFromLastSessionCB() const
{
    return find<QCheckBox>(QStringLiteral("AutoOpenFromLastSessionCB"));
}
QToolButton* PrefW::ChooseDefaultSaveB() const
{
    return find<QToolButton>(QStringLiteral("ChooseDefaultSaveB"));
}
QLabel* PrefW::DefaultSavePathST() const
{
    return find<QLabel>(QStringLiteral("DefaultSavePathST"));
}

// ---------------------------------------------------------------- opening and closing

void PrefW::Event_Open()
{
    // Every control exists by now; each loads its key in creation order.
    for (const std::function<void()>& open : m_openHandlers)
        open();
}

void PrefW::Event_Close()
{
    for (const std::function<void()>& close : m_closeHandlers)
        close();
}

void PrefW::SaveB_Action()
{
    // Set before Close, so that the close handlers store their values.
    OkayToSave = true;
    // Only a folder picked with Choose is stored; otherwise the stored one stays as it is.
    if (DefaultSaveLocation)
        XMLPreferences::SetPrefData(kDefaultSaveLocation, DefaultSaveLocation->storedReference());
    Close();
    // Written after Close, so the file holds what the close handlers stored.
    XMLPreferences::WritePrefFile();
}

void PrefW::CancelB_Action()
{
    // With OkayToSave cleared, closing runs the close handlers but none of them stores anything.
    OkayToSave = false;
    Close();
}

bool PrefW::escapePressed()
{
    // Escape acts as Cancel and is reported as handled.
    CancelB_Action();
    return true;
}

// ---------------------------------------------------------------- check boxes

void PrefW::loadCheck(QCheckBox* box, const QString& key, bool defaultValue)
{
    // A missing key gives the default, which is true for every check box here.
    box->setChecked(XMLPreferences::GetPrefBoolean(key, defaultValue));
}

void PrefW::storeCheck(QCheckBox* box, const QString& key)
{
    // Stores nothing unless Save was pressed.
    if (OkayToSave)
        XMLPreferences::SetPrefBoolean(key, box->isChecked());
}

void PrefW::SavePromptCB_Open()
{
    loadCheck(SavePromptCB(), kPromptOnDelete, true);
}
void PrefW::SavePromptCB_Close()
{
    storeCheck(SavePromptCB(), kPromptOnDelete);
}
void PrefW::AutoAddCB_Open()
{
    loadCheck(AutoAddCB(), kAutoAdd, true);
}
void PrefW::AutoAddCB_Close()
{
    storeCheck(AutoAddCB(), kAutoAdd);
}
void PrefW::VersionCheckCB_Open()
{
    loadCheck(VersionCheckCB(), kVersionChecking, true);
}
void PrefW::VersionCheckCB_Close()
{
    storeCheck(VersionCheckCB(), kVersionChecking);
}
void PrefW::AutoOpenNewNotesCB_Open()
{
    loadCheck(AutoOpenNewNotesCB(), kAutoOpen, true);
}
void PrefW::AutoOpenNewNotesCB_Close()
{
    storeCheck(AutoOpenNewNotesCB(), kAutoOpen);
}
void PrefW::AutoOpenFromLastSessionCB_Open()
{
    loadCheck(AutoOpenFromLastSessionCB(), kOpenFilesFromLastSession, true);
}
void PrefW::AutoOpenFromLastSessionCB_Close()
{
    storeCheck(AutoOpenFromLastSessionCB(), kOpenFilesFromLastSession);
}

// ---------------------------------------------------------------- the two radio pairs

void PrefW::PromptOnQuitRB_Open()
{
    // A missing key gives false, so "Auto Save All Notes" is checked.
    if (XMLPreferences::GetPrefBoolean(kPromptOnQuit, false))
        PromptOnQuitRB()->setChecked(true);
    else
        AutoSaveOnQuitRB()->setChecked(true);
}

void PrefW::PromptOnQuitRB_Close()
{
    // Stores true when Prompt is checked, false when Auto Save is.
    if (OkayToSave)
        XMLPreferences::SetPrefBoolean(kPromptOnQuit, PromptOnQuitRB()->isChecked());
}

void PrefW::SaveAllNotesRB_Open()
{
    // A missing key gives false and checks "Save Current Note".
    if (XMLPreferences::GetPrefBoolean(kSaveAllNotes, false))
        SaveAllNotesRB()->setChecked(true);
    else
        SaveCurrentNoteRB()->setChecked(true);
}

void PrefW::SaveAllNotesRB_Close()
{
    if (OkayToSave)
        XMLPreferences::SetPrefBoolean(kSaveAllNotes, SaveAllNotesRB()->isChecked());
}

// ---------------------------------------------------------------- the default save folder

void PrefW::ChooseDefaultSaveB_Action()
{
    const std::optional<platform::FolderItem> folder = platform::dialogs().chooseFolderWithPrompt(
        this, platform::SpecialFolder::Documents(),
        QStringLiteral("Select a Default Save Folder for Quillpad Files."), QStringLiteral("Select"));
    // When the dialog returns no folder, nothing changes.
    if (!folder)
        return;
    // Kept in DefaultSaveLocation until Save stores it; the label shows the path at once.
    DefaultSaveLocation = *folder;
    DefaultSavePathST()->setText(folder->absolutePath());
}

void PrefW::DefaultSavePathST_Open()
{
    // The stored folder is shown as stored, also when it is gone.
    const QByteArray documents = platform::SpecialFolder::Documents().storedReference();
    // With no stored folder the Documents folder is shown; a reference that gives a null folder
    // leaves the label's text as it is.
    const platform::FolderItem folder = platform::FolderItem::fromStoredReference(
        XMLPreferences::GetPrefData(kDefaultSaveLocation, documents));
    if (!folder.isNull())
        DefaultSavePathST()->setText(folder.absolutePath());
}

// ---------------------------------------------------------------- tab handling

void PrefW::UseNormalTabsCB_Open()
{
    // A missing key counts as "Tab".
    if (platform::SameText(XMLPreferences::GetPrefString(kTabHandling, kTab), kTab))
        UseNormalTabsCB()->setChecked(true);
}

void PrefW::UseSpacesCB_Open()
{
    // A stored "Spaces" checks this button; any other word leaves it as it was.
    if (platform::SameText(XMLPreferences::GetPrefString(kTabHandling, kTab), kSpaces))
        UseSpacesCB()->setChecked(true);
    // The count is loaded whichever button is checked; a missing key gives 5.
    setSpacesCount(XMLPreferences::GetPrefInteger(kTabHandlingNum, 5));
}

void PrefW::storeTabHandling(const QString& word)
{
    XMLPreferences::SetPrefString(kTabHandling, word);
    // The count is stored with either word, so a normal-tab choice keeps the last count.
    XMLPreferences::SetPrefInteger(kTabHandlingNum, platform::ValInt32(NumSpacesEF()->text()));
}

void PrefW::UseNormalTabsCB_Close()
{
    // Only the checked button's close handler stores, so the two never both write.
    if (OkayToSave && UseNormalTabsCB()->isChecked())
        storeTabHandling(kTab);
}

void PrefW::UseSpacesCB_Close()
{
    if (OkayToSave && UseSpacesCB()->isChecked())
        storeTabHandling(kSpaces);
}

void PrefW::setSpacesCount(qint64 count)
{
    // Setting the text fires NumSpacesEF_TextChange, which may call this again with a clamped
    // count; that text is in range, so it stops there.
    NumSpacesEF()->setText(platform::Str(count));
}

void PrefW::NumSpacesEF_TextChange()
{
    // The count stays within 1 .. kMaxTabSpaces, however it was set.
    const double count = platform::Val(NumSpacesEF()->text());
    // Stepping Down from 1 sets "0", which comes straight back as "1".
    if (count < 1)
        setSpacesCount(1);
    else if (count > kMaxTabSpaces)
        setSpacesCount(kMaxTabSpaces);
}

void PrefW::NumSpacesLA_Up()
{
    // Widened to qint64 before the step, so the sum cannot overflow a 32-bit count before it is
    // clamped.
    setSpacesCount(platform::ValInt32(NumSpacesEF()->text()) + qint64(1));
}

void PrefW::NumSpacesLA_Down()
{
    setSpacesCount(platform::ValInt32(NumSpacesEF()->text()) - qint64(1));
}

// ---------------------------------------------------------------- sizes

void PrefW::FontSizePM_Open()
{
    const qint32 size = XMLPreferences::GetPrefInteger(kDefaultFontSize, 10);
    // Selects the item whose number equals the stored size; a size outside 10 to 14 leaves the
    // selection as it was.
    selectEvery(FontSizePM(), [size](const QString& item) { return platform::ValInt32(item) == size; });
}

void PrefW::FontSizePM_Close()
{
    if (!OkayToSave)
        return;
    // Stores the selected size, then calls the ChangeFontSizes hook when one is set.
    XMLPreferences::SetPrefInteger(kDefaultFontSize, platform::ValInt32(FontSizePM()->currentText()));
    if (const auto& change = settings::shellHooks().ChangeFontSizes)
        change();
}

void PrefW::FontPrintSizePM_Open()
{
    // A missing key gives 10, the item already selected at creation.
    const qint32 size = XMLPreferences::GetPrefInteger(kDefaultFontPrintSize, 10);
    selectEvery(FontPrintSizePM(), [size](const QString& item) { return platform::ValInt32(item) == size; });
}

void PrefW::FontPrintSizePM_Close()
{
    if (OkayToSave)
        XMLPreferences::SetPrefInteger(kDefaultFontPrintSize,
                                       platform::ValInt32(FontPrintSizePM()->currentText()));
}

// ---------------------------------------------------------------- time and date forms

void PrefW::TimeFormatPM_Open()
{
    const QString stored = XMLPreferences::GetPrefString(kTimeFormat, QStringLiteral("Short Time"));
    // A missing key gives "Short Time"; since the menu starts with nothing selected, a match
    // changes the index and shows the example.
    selectEvery(TimeFormatPM(), [&stored](const QString& item) { return platform::SameText(item, stored); });
}

void PrefW::TimeFormatPM_Change()
{
    // The example is built from the form now selected and the present moment.
    const QString example = outline::StampText(outline::StampKind::Time, TimeFormatPM()->currentText(),
                                               QDateTime::currentDateTime());
    // A form that gives no text leaves the previous example in place.
    if (!example.isEmpty())
        TimeExampleST()->setText(example);
}

void PrefW::TimeFormatPM_Close()
{
    if (OkayToSave)
        XMLPreferences::SetPrefString(kTimeFormat, TimeFormatPM()->currentText());
}

void PrefW::DateFormatPM_Open()
{
    // A missing key gives "Abbreviated Date".
    const QString stored = XMLPreferences::GetPrefString(kDateFormat, QStringLiteral("Abbreviated Date"));
    selectEvery(DateFormatPM(), [&stored](const QString& item) { return platform::SameText(item, stored); });
}

void PrefW::DateFormatPM_Change()
{
    const QString example = outline::StampText(outline::StampKind::Date, DateFormatPM()->currentText(),
                                               QDateTime::currentDateTime());
    if (!example.isEmpty())
        DateExampleST()->setText(example);
}

void PrefW::DateFormatPM_Close()
{
    if (OkayToSave)
        XMLPreferences::SetPrefString(kDateFormat, DateFormatPM()->currentText());
}

// ---------------------------------------------------------------- printing font

void PrefW::FontNamePM_Open()
{
    QComboBox* menu = FontNamePM();
    // The list is rebuilt on each open from the families installed now.
    menu->clear();
    menu->addItems(QFontDatabase::families());
    // A missing key gives "Arial"; the name is kept for the placeholder and for FontNamePM_Close.
    m_storedPrintingFont = XMLPreferences::GetPrefString(kDefaultPrintingFont, QStringLiteral("Arial"));
    // Nothing is selected before the search, so a font that is not installed stays unselected and
    // the placeholder text shows.
    menu->setCurrentIndex(-1);
    selectEvery(menu, [this](const QString& item) { return platform::SameText(item, m_storedPrintingFont); });
    // A font that is not installed here shows by its name, selected nowhere;
    // a save keeps it.
    menu->setPlaceholderText(m_storedPrintingFont + QStringLiteral(" (not installed)"));
}

void PrefW::FontNamePM_Close()
{
    if (!OkayToSave)
        return;
    const QComboBox* menu = FontNamePM();
    // With no selection the stored name is written back unchanged.
    XMLPreferences::SetPrefString(kDefaultPrintingFont,
                                  menu->currentIndex() >= 0 ? menu->currentText() : m_storedPrintingFont);
}

// ---------------------------------------------------------------- margins

bool PrefW::MarginKeyDropped(const QString& key)
{
    // Answers true for a key the margin field should drop; an empty key is kept.
    if (key.isEmpty())
        return false;
    // Ctrl with a key is an editing command (copy, paste, cut, undo, select
    // all), never a character typed into the field.
    if (platform::keyboard().command)
        return false;
    // Only the key's first character decides.
    const int code = key.at(0).unicode();
    // Below 48 only 46, 8 and 9 are kept; 48 to 57 are all kept; above 57 only 127 is kept. A
    // first character of code 65 is dropped, one of code 46 kept.
    if (code < 48 && code != 46 && code != 8 && code != 9)
        return true;
    return code > 57 && code != 127;
}

void PrefW::loadMargin(SelectAllEditField* field, const QString& key)
{
    // A missing key gives ".25".
    field->SetText(XMLPreferences::GetPrefString(key, kDefaultMargin));
}

void PrefW::storeMargin(SelectAllEditField* field, const QString& key)
{
    // The field's text is stored as it stands.
    if (OkayToSave)
        XMLPreferences::SetPrefString(key, field->Text());
}

void PrefW::TopMarginEF_Open()
{
    loadMargin(TopMarginEF(), kTopMargin);
}
void PrefW::TopMarginEF_Close()
{
    storeMargin(TopMarginEF(), kTopMargin);
}
bool PrefW::TopMarginEF_KeyDown(const QString& key)
{
    // All four margin fields share MarginKeyDropped.
    return MarginKeyDropped(key);
}
void PrefW::BottomMarginEF_Open()
{
    loadMargin(BottomMarginEF(), kBottomMargin);
}
void PrefW::BottomMarginEF_Close()
{
    storeMargin(BottomMarginEF(), kBottomMargin);
}
bool PrefW::BottomMarginEF_KeyDown(const QString& key)
{
    return MarginKeyDropped(key);
}
void PrefW::LeftMarginEF_Open()
{
    loadMargin(LeftMarginEF(), kLeftMargin);
}
void PrefW::LeftMarginEF_Close()
{
    storeMargin(LeftMarginEF(), kLeftMargin);
}
bool PrefW::LeftMarginEF_KeyDown(const QString& key)
{
    return MarginKeyDropped(key);
}
void PrefW::RightMarginEF_Open()
{
    loadMargin(RightMarginEF(), kRightMargin);
}
void PrefW::RightMarginEF_Close()
{
    storeMargin(RightMarginEF(), kRightMargin);
}
bool PrefW::RightMarginEF_KeyDown(const QString& key)
{
    return MarginKeyDropped(key);
}

void PrefW::MaxSizeB_Action()
{
    // Sets all four fields to the default margin; the stored keys change only if Save is pressed.
    for (SelectAllEditField* field : {TopMarginEF(), BottomMarginEF(), LeftMarginEF(), RightMarginEF()})
        field->SetText(kDefaultMargin);
}
