#pragma once
// What the fuzz targets share: a private scratch home, dialogs that record
// their messages, invariant checks that end the run with a report, and
// comparable pictures of note trees.

#include "model/ToDoListClass.h"
#include "platform/Dialogs.h"
#include "platform/files/FolderItem.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fuzz {

/// Ends the run with a report: libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* file, int line, const char* condition, const QString& detail);

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::fuzz::fail(__FILE__, __LINE__, #condition, (detail));                                          \
    } while (false)

/// Records every message box; every other dialog answers as cancelled.
class RecordingDialogs : public platform::Dialogs {
public:
    QStringList messages;

    void message(QWidget* parent, const QString& text) override;
    platform::AlertAnswer alert(QWidget* parent, const platform::Alert& alert) override;
    std::optional<platform::FolderItem> openFile(QWidget*, const QString&, const platform::FolderItem&,
                                                 const QList<platform::FileFilter>&) override;
    std::optional<platform::FolderItem> saveFile(QWidget*, const QString&, const platform::FolderItem&,
                                                 const QString&, const QList<platform::FileFilter>&) override;
    std::optional<platform::FolderItem> chooseFolder(QWidget*, const QString&,
                                                     const platform::FolderItem&) override;
    std::optional<QColor> chooseColor(QWidget*, const QString&, const QColor&) override;
    std::optional<QString> promptText(QWidget*, const QString&, const QString&, const QString&) override;
    bool pageSetup(QWidget*, QPrinter&) override;
    bool print(QWidget*, QPrinter&) override;
};

/// Sets the process up once (from LLVMFuzzerInitialize): a Qt core
/// application, HOME and the XDG folders in a fresh temporary folder (in
/// memory where /dev/shm exists) and the recording dialogs.
void initialize(int* argc, char*** argv);

/// The recording dialogs installed by initialize().
RecordingDialogs& dialogs();

/// A file of that name in the scratch home.
platform::FolderItem scratchFile(const QString& name);

/// The bytes of an input.
QByteArray bytesOf(const std::uint8_t* data, std::size_t size);

/// Checks what every tree read from a file holds: each node has its own
/// item, Index numbers the nodes 0..n-1 in pre-order, MyParent links each
/// sub-item to the node whose Children hold it, top-level nodes have none.
void checkTreeShape(const ToDoListClass& tree);

/// One line per node in pre-order (depth, Index, flags, name, note), each
/// text passed through `text` first.
QStringList describeTree(
    const ToDoListClass& tree,
    const std::function<QString(const QString&)>& text = [](const QString& t) { return t; });

/// True when the text holds a character 1..31 other than tab, line feed and
/// carriage return: what the repair of note files removes.
bool hasForbiddenControlCharacter(const QByteArray& bytes);

/// True when the text holds a control character other than a line feed.
bool hasControlCharacterBesidesLineFeed(const QString& text);

}  // namespace fuzz
