#include "app/QtDialogs.h"
#include "model/ColorListClass.h"
#include "model/NoteFile.h"
#include "model/ToDoListClass.h"
#include "model/XMLPreferences.h"
#include "notewindow/editing/EditingHandlers.h"
#include "notewindow/frame/MetalQuillpadW.h"
#include "notewindow/frame/NormalQuillpadW.h"
#include "notewindow/frame/QuillpadW.h"
#include "outline/DoubleClickLB.h"
#include "outline/GlobalModule.h"
#include "platform/Application.h"
#include "platform/BuildInfo.h"

#include <QTimer>

// Until the application shell exists the program opens one new, empty note
// of the window kind named by the preference "WindowType" ("ColorWindow",
// "NormalWindow" or "MetalWindow"; default the colour note).
// TODO(shell): replace with the real start-up and shutdown.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");  // note windows are placed by the program
    platform::GuardedApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillpads"));
    app.setOrganizationName(QStringLiteral("Quillpads"));
    app.setApplicationVersion(QStringLiteral("%1.%2.%3")
                                  .arg(platform::BuildInfo::MajorVersion)
                                  .arg(platform::BuildInfo::MinorVersion)
                                  .arg(platform::BuildInfo::BugVersion));

    platform::setDialogs(std::make_unique<app::QtDialogs>());
    NoteWindowClass::setHandlersFactory([] { return std::make_unique<editing::EditingHandlers>(); });

    XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    XMLPreferences::GetPrefColorList(QStringLiteral("MainColorList"));
    const model::NoteWindowKind kind =
        XMLmodule::WindowKindFromText(
            XMLPreferences::GetPrefString(QStringLiteral("WindowType"), NoteWindowClass::ColorWindow))
            .value_or(model::NoteWindowKind::Color);
    // Note windows delete themselves when they close (like every top-level
    // window of the program), so the raw pointer below owns nothing.
    NoteWindowClass* note = nullptr;
    switch (kind) {
    case model::NoteWindowKind::Normal: note = new NormalQuillpadW; break;
    case model::NoteWindowKind::Metal: note = new MetalQuillpadW; break;
    case model::NoteWindowKind::Color: note = new QuillpadW; break;
    }

    note->ThisList = std::make_shared<ToDoListClass>();
    note->ThisList->Constructor();
    note->OpeningFromFile = true;
    GlobalModule::PutDataListInListBox(*note->ToDoLB(), note->ThisList.get(), note->HideCompleted);
    GlobalModule::AddBlankEntry(note->ThisList.get(), *note->ToDoLB(), false);
    note->OpeningFromFile = false;
    note->window().show();
    note->window().WinCheck();
    note->setModified(false);

    // Quit when the last note closes.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
