#include "platform/Application.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    qp::GuardedApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillpads"));
    app.setOrganizationName(QStringLiteral("Quillpads"));
    app.setApplicationVersion(QStringLiteral(QUILLPADS_VERSION));
    QTextStream(stdout) << "Quillpads " << app.applicationVersion()
                        << ": the note windows are not built yet.\n";
    return 0;
}
