#pragma once
// Counts the reads of a file's contents, as the system reports them
// (inotify), so that a test can tell whether the program read a file.

#include "platform/files/FileDescriptor.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>

namespace qptest {

/// The reads of the contents of whatever file stands at a name in a folder
/// (a file replaced by another under the same name is counted on), from when
/// the counter is made. A read is reported while it is made: what the
/// program read before count() returns is counted.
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
