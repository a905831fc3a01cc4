/*
 * Backs the tests that check what the program read or wrote. contentsOf and writtenRecord read and
 * write a file through the program's own file classes. FileReads watches the file's folder with
 * inotify and counts the read events that carry the file's name, taking the queued events each
 * time count() is called.
 */
#include "FileReads.h"

#include "TestEnvironment.h"
#include "platform/files/AtomicFileWriter.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace qptest {

QByteArray contentsOf(const platform::FolderItem& file)
{
    return file.readAll(kReadLimit).value_or("<unread>");
}

platform::FileWay writtenRecord(const platform::FolderItem& file, const QByteArray& data)
{
    // write gives back a refusal, so a non-empty result ends the test process and written() is
    // reached only after a successful write.
    platform::AtomicFileWriter writer(file);
    if (writer.write(data))
        qFatal("cannot write %s", qPrintable(file.absolutePath()));
    return writer.written();
}

FileReads::FileReads(const platform::FolderItem& file)
    : m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(QFile::encodeName(file.name()))
{
    const QByteArray folder = QFile::encodeName(file.parent().absolutePath());
    // The watch is on the folder, not the file, so a file that replaces another under the same
    // name is still counted, and each event names the file it concerns.
    if (!m_watch.valid() || ::inotify_add_watch(m_watch.get(), folder.constData(), IN_ACCESS) < 0)
        qFatal("cannot watch the reads of files in %s", folder.constData());
}

int FileReads::count()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so read returns -1 once no event waits; the loop empties
        // the queue and then returns the running total.
        const ssize_t got = ::read(m_watch.get(), buffer, sizeof buffer);
        if (got <= 0)
            return m_count;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && m_name == event->name)
                ++m_count;
            // Each record is the fixed header followed by len bytes of name, so the next record
            // starts after both.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace qptest
