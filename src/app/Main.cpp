#include "app/Main.h"

#include "app/App.h"
#include "app/QtDialogs.h"
#include "app/ServiceWiring.h"
#include "model/FileTypes.h"
#include "platform/Application.h"
#include "platform/BuildInfo.h"

namespace app {

int _Main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");  // note windows are placed by the program
    platform::GuardedApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillpads"));
    application.setOrganizationName(QStringLiteral("Quillpads"));
    application.setApplicationVersion(QStringLiteral("%1.%2.%3")
                                          .arg(platform::BuildInfo::MajorVersion)
                                          .arg(platform::BuildInfo::MinorVersion)
                                          .arg(platform::BuildInfo::BugVersion));
    platform::setDialogs(std::make_unique<QtDialogs>());

    FileTypes::_Initialize();
    InstallServices();
    App app;
    application.setUnhandledFailureHook(
        [&app](const platform::Failure& failure) { return app.Event_UnhandledException(failure); });

    // Note files named on the command line open once start-up has run.
    app.OpenDocuments(application.arguments().mid(1));
    app.Start();
    return application.exec();
}

}  // namespace app
