#pragma once
// Counts the reads of a file's contents, as the system reports them
// (inotify), so that a test can tell whether the program read a file; and
// what the writer's tests read and write of a file.

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>

namespace qptest {

/// The reads of the contents of whatever file stands at a name in a folder
/// (a file replaced by another under the same name is counted on), from when
/// the counter is made. A read is reported while it is made: what the
/// program read before count() returns is counted.
/// The whole contents of the file, or "<unread>" where it cannot be read.
QByteArray contentsOf(const platform::FolderItem& file);

/// The record a note keeps of its file once it has written `data` into it.
/// The writer, which holds the file's folder open, is gone once it returns.
platform::FileWay writtenRecord(const platform::FolderItem& file, const QByteArray& data);

class FileReads {
public:
    explicit FileReads(const platform::FolderItem& file);
    /// The reads so far (the system reports reads that follow one another,
    /// with nothing else between them, as one).
    int count();

private:
    platform::FileDescriptor m_watch;
    QByteArray m_name;
    int m_count = 0;
};

}  // namespace qptest
