#include "app/Main.h"

#include "app/App.h"
#include "app/QtDialogs.h"
#include "app/ServiceWiring.h"
#include "model/FileTypes.h"
#include "platform/Application.h"
#include "platform/BuildInfo.h"
#include "platform/SessionBus.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QDir>

#include <cstdio>

namespace app {

int _Main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");  // note windows are placed by the program
    platform::SessionBus::declareMissingBus();
    platform::GuardedApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillpads"));
    application.setOrganizationName(QStringLiteral("Quillpads"));
    application.setApplicationVersion(QStringLiteral("%1.%2.%3")
                                          .arg(platform::BuildInfo::MajorVersion)
                                          .arg(platform::BuildInfo::MinorVersion)
                                          .arg(platform::BuildInfo::BugVersion));

    // One instance per user: a later launch hands its files over and ends.
    const QStringList paths =
        platform::SingleInstance::pathsFromArguments(application.arguments().mid(1), QDir::currentPath());
    platform::SingleInstance instance;
    switch (instance.start(paths)) {
    case platform::SingleInstance::Outcome::HandedOver: return 0;
    case platform::SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "Quillpads cannot start: %s\n", qPrintable(instance.errorString()));
        return 1;
    case platform::SingleInstance::Outcome::AlreadyRunning:
        // Nothing can be handed to the running program: say so on screen.
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        QtDialogs().message(nullptr, instance.errorString());
        return 1;
    case platform::SingleInstance::Outcome::Running: break;
    }

    platform::setDialogs(std::make_unique<QtDialogs>());
    FileTypes::_Initialize();
    InstallServices();
    App app;
    application.setUnhandledFailureHook(
        [&app](const platform::Failure& failure) { return app.Event_UnhandledException(failure); });
    QObject::connect(&instance, &platform::SingleInstance::openRequested, &app,
                     qOverload<const platform::HandedPaths&>(&App::OpenDocuments));
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &app, &App::BringToFront);
    platform::TerminationSignals signalsToQuit;
    QObject::connect(&signalsToQuit, &platform::TerminationSignals::received, &app,
                     [&app] { app.QuitForSignal(); });

    // Note files named on the command line open once start-up has run.
    app.OpenDocuments(paths);
    app.Start();
    // A quit that went through during start-up (a signal while a start-up
    // question was open) has nothing left to run.
    if (app.HasQuit())
        return 0;
    return application.exec();
}

}  // namespace app
