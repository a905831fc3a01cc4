/*
 * Gives a test process a throwaway home and small helpers. TemporaryHome makes the HOME and XDG
 * folders inside its own temporary folder and points the environment at them. SavedVariable puts
 * one variable back as it found it. MakeFile writes a fixture file, or ends the process when it
 * cannot.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

namespace qptest {

TemporaryHome::TemporaryHome()
{
    const QString root = m_dir.path();
    // Makes the folder and any missing parents, and returns its path as UTF-8 for qputenv.
    const auto folder = [&](const char* name) {
        const QString path = root + u'/' + QString::fromUtf8(name);
        QDir().mkpath(path);
        return path.toUtf8();
    };
    qputenv("HOME", folder("home"));
    qputenv("XDG_CONFIG_HOME", folder("home/.config"));
    qputenv("XDG_DATA_HOME", folder("home/.local/share"));
    qputenv("XDG_CACHE_HOME", folder("home/.cache"));
    qputenv("XDG_STATE_HOME", folder("home/.local/state"));
    QByteArray runtime = folder("runtime");
    // Owner-only (0700), as the XDG runtime folder is expected to be.
    QFile::setPermissions(QString::fromUtf8(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
    folder("home/Documents");
}

SavedVariable::SavedVariable(const char* name)
    : m_name(name), m_set(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
{ }

SavedVariable::~SavedVariable()
{
    // m_set tells an unset variable from an empty one, so an empty value comes back empty rather
    // than removed.
    if (m_set)
        qputenv(m_name, m_value);
    else
        qunsetenv(m_name);
}

QString dataPath(const QString& relative)
{
    return QStringLiteral(QP_TEST_DATA_DIR) + u'/' + relative;
}

platform::FolderItem MakeFile(const QString& folder, const QString& name, const QByteArray& content)
{
    QDir().mkpath(folder);
    const platform::FolderItem file(folder + u'/' + name);
    QFile out(file.absolutePath());
    // A short write counts as a failure, as well as a failed open.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.absolutePath()));
    return file;
}

}  // namespace qptest
