#pragma once
// What a benchmark of the program's windows sets up before it runs: a home
// folder of its own (no preference file or note-file list of the user's is
// touched), the application on the platform QT_QPA_PLATFORM names, Google
// Benchmark's arguments, and the program's services, menu bar and
// preference store.

#include "app/MenuBar1.h"
#include "app/ServiceWiring.h"
#include "model/NoteFile.h"
#include "model/XMLPreferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace bench {

class BenchApplication {
public:
    BenchApplication(int& argc, char** argv) : m_homeSet(useHome(m_home)), m_application(argc, argv)
    {
        benchmark::Initialize(&argc, argv);
        m_argumentsUnderstood = !benchmark::ReportUnrecognizedArguments(argc, argv);
        app::InstallServices();
        platform::setMenuBar(MenuBar1::Instance());
        XMLPreferences::InitPrefFile(XMLPreferences::kPreferencesFileName);
    }

    /// False when an argument was not Google Benchmark's (it said which).
    bool ArgumentsUnderstood() const { return m_argumentsUnderstood; }

private:
    static bool useHome(const QTemporaryDir& home)
    {
        const QString path = home.path();
        qputenv("HOME", path.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (path + QStringLiteral("/.local/share")).toLocal8Bit());
        const QString runtime = path + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        return home.isValid();
    }

    QTemporaryDir m_home;
    bool m_homeSet;
    QApplication m_application;
    bool m_argumentsUnderstood = false;
};

/// The window values a benchmark's note is saved with: a note of the
/// default size, of the kind given ("ColorWindow" ...), its row `selectedRow`
/// selected.
inline XMLmodule::SavedWindowState NoteWindowState(const QString& kind, qint32 selectedRow)
{
    XMLmodule::SavedWindowState state;
    state.WindowType = kind;
    state.WindowColor = QColor(255, 228, 94);
    state.NoteTitle = QStringLiteral("Benchmark");
    state.WindowHeight = 300;
    state.WindowWidth = 250;
    state.WindowLeft = 100;
    state.WindowTop = 100;
    state.WindowSplitterTop = 190;
    state.WindowSelectedRow = selectedRow;
    return state;
}

}  // namespace bench
