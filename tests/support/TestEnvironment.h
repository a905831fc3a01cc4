#pragma once
// Gives every test process its own empty HOME and XDG folders, so no test ever
// reads or writes the user's files. Use QP_TEST_MAIN(Class) in place of QTEST_MAIN;
// like the program, it ignores the file-size limit signal.

#include "Mounts.h"
#include "platform/Application.h"
#include "platform/files/FolderItem.h"

#include <QTemporaryDir>
#include <QtTest>

namespace qptest {

/// Points HOME and the XDG folders at a fresh temporary folder for the
/// lifetime of the object. Must be made before the QApplication.
class TemporaryHome {
public:
    TemporaryHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

/// Restores one environment variable (its value, or that it was not set)
/// when it goes out of scope.
class SavedVariable {
public:
    explicit SavedVariable(const char* name);
    ~SavedVariable();
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* m_name;
    bool m_set;
    QByteArray m_value;
};

/// The size limit of the tests' reads of files (platform::FolderItem::read):
/// far more than any file a test makes.
inline constexpr qint64 kReadLimit = qint64(1) << 30;

/// The folder of the test fixtures (tests/data).
QString dataPath(const QString& relative);

/// Writes a file NAME holding CONTENT into FOLDER (made when missing); ends
/// the test process when it cannot.
platform::FolderItem MakeFile(const QString& folder, const QString& name, const QByteArray& content = "note");

}  // namespace qptest

#define QP_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        qptest::TemporaryHome home;                                                                          \
        qptest::UserRuntimeFolder(::geteuid());                                                              \
        platform::IgnoreFileSizeLimitSignal();                                                               \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
