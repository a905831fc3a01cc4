/*
 * Table-driven tests for three key-binding functions: ListKeyBinding, CellKeyBinding and
 * NoteFieldKeyBinding, each turning a KeyStroke into its own action enum. Each *_data slot passes
 * its rows to AddKeyRows, which declares the key, mods and action columns and adds one test row
 * per entry. The matching test slot fetches those columns, builds the stroke with the stroke
 * helper and compares the binding's answer with the row's action. Modifiers are written as
 * letters, S for Shift, O for Option, C for Command and K for Control, and editingtest::Mods turns
 * them into a modifier set.
 */
#include "TestEnvironment.h"

#include "EditingFixtures.h"

#include "notewindow/editing/KeyBindings.h"

using namespace editing;
using namespace platform::KeyCode;

// The action enums must be registered as metatypes so that QTest::addColumn<Action> and QFETCH can
// hold them as row data.
Q_DECLARE_METATYPE(editing::ListKeyAction)
Q_DECLARE_METATYPE(editing::CellKeyAction)
Q_DECLARE_METATYPE(editing::NoteKeyAction)

namespace {

// Builds the stroke a binding sees from a key code and modifier letters, e.g. stroke(Return, "SO")
// is Return with Shift and Option held.
KeyStroke stroke(int key, const char* mods)
{
    return KeyStroke(key, editingtest::Mods(QString::fromLatin1(mods)));
}

// One row of a key table: a key with its modifiers ("SOCK") and the action
// the table gives it.
template <class Action> struct KeyRow {
    const char* name;
    int key;
    const char* mods;
    Action action;
};

// Must run inside a *_data slot. The column types (int, QByteArray, Action) must match the QFETCH
// types in the test slots exactly, or QTest rejects the fetch.
template <class Action> void AddKeyRows(std::initializer_list<KeyRow<Action>> rows)
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("mods");
    QTest::addColumn<Action>("action");
    for (const KeyRow<Action>& r : rows)
        QTest::newRow(r.name) << r.key << QByteArray(r.mods) << r.action;
}

}  // namespace

class TestKeyBindings : public QObject {
    Q_OBJECT
private slots:
    void listKeys_data()
    {
        using A = ListKeyAction;
        // Besides each bound chord, the rows pin the fallbacks: Control never changes a Return or
        // Space action, Enter is not treated as Return, and plain arrows and letters give None so
        // the list keeps them.
        AddKeyRows<A>({
            {"Tab", Tab, "", A::FocusNoteField},
            {"Shift+Tab", Tab, "S", A::FocusNoteField},
            {"every modifier with Tab", Tab, "SOCK", A::FocusNoteField},
            {"Shift+Option+Command+Return", Return, "SOC", A::NewTopItem},
            {"... with Control too", Return, "SOCK", A::NewTopItem},
            {"Shift+Option+Return", Return, "SO", A::NewUnindentedItem},
            {"Shift+Return", Return, "S", A::NewItemAfter},
            {"Shift+Command+Return", Return, "SC", A::NewItemAfter},
            {"Option+Command+Return", Return, "OC", A::NewFirstSubItem},
            {"Option+Return", Return, "O", A::NewLastSubItem},
            {"Return", Return, "", A::OpenName},
            {"Command+Return", Return, "C", A::OpenName},
            {"Control+Return acts as Return", Return, "K", A::OpenName},
            {"Enter is not Return", Enter, "", A::None},
            {"Backspace", Backspace, "", A::Delete},
            {"Delete", Delete, "", A::Delete},
            {"Command+Delete", Delete, "C", A::Delete},
            {"Option+Right", Right, "O", A::Indent},
            {"Option+Command+Right", Right, "OC", A::Indent},
            {"Option+Left", Left, "O", A::Unindent},
            {"Option+Up", Up, "O", A::MoveUp},
            {"Option+Shift+Up", Up, "OS", A::MoveUp},
            {"Option+Down", Down, "O", A::MoveDown},
            {"Command+Right", Right, "C", A::Expand},
            {"Command+Left", Left, "C", A::Collapse},
            {"Shift+Command+Left", Left, "SC", A::Collapse},
            {"Space", Space, "", A::ToggleCheck},
            {"Option+Space", Space, "O", A::ToggleCheck},
            {"Shift+Space", Space, "S", A::ToggleCheck},
            {"Control+Space", Space, "K", A::ToggleCheck},
            {"Command+Space is left alone", Space, "C", A::None},
            {"plain Up is the list's own", Up, "", A::None},
            {"plain Right", Right, "", A::None},
            {"a letter", 'a', "", A::None},
            {"Control+letter is handled as without Control", 'a', "K", A::None},
        });
    }

    void listKeys()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, mods);
        QFETCH(ListKeyAction, action);
        // constData() gives the row's modifier letters as a null-terminated string, which stays
        // valid for the whole call.
        QCOMPARE(ListKeyBinding(stroke(key, mods.constData())), action);
    }

    void cellKeys_data()
    {
        using A = CellKeyAction;
        // Unlike the list, a cell editor keeps plain arrows, Delete, Space and letters (None lets
        // them reach the editor), while Control with a key the cell does not bind gives Beep.
        AddKeyRows<A>({
            {"Tab", Tab, "", A::FocusNoteField},
            {"Shift+Tab acts as Tab", Tab, "S", A::FocusNoteField},
            {"Control+Tab acts as Tab", Tab, "K", A::FocusNoteField},
            {"Shift+Option+Command+Return", Return, "SOC", A::NewTopItem},
            {"Shift+Option+Return", Return, "SO", A::NewUnindentedItem},
            {"Shift+Return", Return, "S", A::NewItemAfter},
            {"Shift+Command+Return", Return, "SC", A::NewItemAfter},
            {"Option+Command+Return", Return, "OC", A::NewFirstSubItem},
            {"Option+Return", Return, "O", A::NewLastSubItem},
            {"Control+Option+Return", Return, "OK", A::NewLastSubItem},
            {"Option+Up", Up, "O", A::MoveUp},
            {"Option+Shift+Up acts as Option+Up", Up, "OS", A::MoveUp},
            {"Option+Down", Down, "O", A::MoveDown},
            {"Control+Option+Down", Down, "OK", A::MoveDown},
            {"Return", Return, "", A::LeaveEditor},
            {"Command+Return acts as Return", Return, "C", A::LeaveEditor},
            {"Control+Return acts as Return", Return, "K", A::LeaveEditor},
            {"Enter reaches the editor", Enter, "", A::None},
            {"Control+Enter beeps", Enter, "K", A::Beep},
            {"Up reaches the editor", Up, "", A::None},
            {"Control+Up beeps", Up, "K", A::Beep},
            {"Down reaches the editor", Down, "", A::None},
            {"Backspace is typing", Backspace, "", A::None},
            {"Delete is typing", Delete, "", A::None},
            {"Space is typing", Space, "", A::None},
            {"Left is typing", Left, "", A::None},
            {"Command+Right is typing", Right, "C", A::None},
            {"Option+Right is typing", Right, "O", A::None},
            {"a letter", 'a', "", A::None},
            {"Control+letter beeps", 'a', "K", A::Beep},
            {"Control+Space beeps", Space, "K", A::Beep},
        });
    }

    void cellKeys()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, mods);
        QFETCH(CellKeyAction, action);
        QCOMPARE(CellKeyBinding(stroke(key, mods.constData())), action);
    }

    void noteFieldKeys_data()
    {
        using A = NoteKeyAction;
        // Only Option or Command with Tab inserts a tab; plain and Shift+Tab are left to the
        // field, and Control on its own beeps.
        AddKeyRows<A>({
            {"Option+Tab", Tab, "O", A::InsertTab},
            {"Ctrl+Tab (Command here) inserts", Tab, "C", A::InsertTab},
            {"Option+Control+Tab inserts without a beep", Tab, "OK", A::InsertTab},
            {"Shift+Option+Tab", Tab, "SO", A::InsertTab},
            {"plain Tab is left to the field", Tab, "", A::None},
            {"Shift+Tab is left to the field", Tab, "S", A::None},
            {"Control+Tab beeps", Tab, "K", A::Beep},
            {"Control+letter beeps", 'x', "K", A::Beep},
            {"Control+Return beeps", Return, "K", A::Beep},
            {"a letter", 'x', "", A::None},
            {"Command+letter is the field's", 'c', "C", A::None},
            {"Option+letter", 'x', "O", A::None},
        });
    }

    void noteFieldKeys()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, mods);
        QFETCH(NoteKeyAction, action);
        QCOMPARE(NoteFieldKeyBinding(stroke(key, mods.constData())), action);
    }

    // Builds strokes from the key string platform::keyOf returns rather than from a code. An empty
    // string gives key 0, and Option+Up built this way still reaches MoveUp, the same action the
    // table gives.
    void strokeOfAKeyString()
    {
        const platform::Modifiers held = platform::Modifiers::fromQt(Qt::AltModifier);
        QCOMPARE(KeyStroke(platform::keyOf(platform::KeyCode::Up), held).key, int(platform::KeyCode::Up));
        QCOMPARE(KeyStroke(QString(), held).key, 0);
        QCOMPARE(ListKeyBinding(KeyStroke(platform::keyOf(platform::KeyCode::Up), held)),
                 ListKeyAction::MoveUp);
    }
};

// The Q_OBJECT class lives in this .cpp, so its moc output has to be included after it.
QP_TEST_MAIN(TestKeyBindings)
#include "tst_keybindings.moc"
