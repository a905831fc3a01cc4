#pragma once
// A write of the atomic writer that the system stops at the system calls a
// test names, until the test lets it go on: as a write set aside there by
// the system while other writes run, for the tests of writes of one file at
// once.

#include "SystemCalls.h"
#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <thread>
#include <utility>

#include <sys/types.h>

namespace qptest {

/// A write of `data` to `file` on a thread of its own, which the system
/// stops at the system calls `stops` names, in turn (each at its next call
/// after the stop before), until the test lets it go on: as a write set
/// aside there by the system while other writes run. The system refuses
/// `refused` on that thread as well. It stops at a call before the system
/// carries it out: seccomp hands the call to the test (a listener of user
/// notifications), which lets it go on. The stops a write can name are
/// "flock", "unlink", "rename", "link", "fchown" (a file given its owner and
/// group), "fdatasync" (the temporary file's sync, once its contents are
/// written) and "pause" (a wait, as for another write's turn over the file).
class StoppedWrite {
public:
    /// A write judged against `record` where one is given (as a note's save
    /// is), else written wherever the file's path leads.
    StoppedWrite(platform::FolderItem file, QByteArray data, const QStringList& stops,
                 QList<RefusedCall> refused, std::optional<platform::FileWay> record = {});
    ~StoppedWrite();

    /// Writes as the user `uid`, a member of `groups` (the first its own),
    /// with a runtime folder of its own: the thread of the write alone takes
    /// those ids, and the test's keeps its own. Before the write starts.
    void asUser(uid_t uid, const QList<gid_t>& groups);
    StoppedWrite(const StoppedWrite&) = delete;
    StoppedWrite& operator=(const StoppedWrite&) = delete;

    /// Lets the write go on (starts it, the first time) until it stops at
    /// its next stop, or ends: true when it stopped.
    bool goOn();

    /// Whether the system takes the filters the write needs; known once it
    /// has started.
    bool filtered() const { return m_filtered; }
    /// Why the write failed, once it has ended; nothing when written.
    std::optional<QString> failure() const
    {
        return m_refusal ? std::optional<QString>(m_refusal->reason) : std::nullopt;
    }
    /// Why the write did not take place, once it has ended.
    const std::optional<platform::WriteRefusal>& refusal() const { return m_refusal; }

private:
    void start();
    void letGoOn(quint64 call);

    platform::FolderItem m_file;
    QByteArray m_data;
    QStringList m_stops;
    QList<RefusedCall> m_refused;
    QList<long> m_numbers;  ///< the system calls of every stop
    qsizetype m_next = 0;   ///< the stop the write stops at next
    std::thread m_thread;
    FileDescriptor m_listener;
    FileDescriptor m_end;              ///< told when the write has ended
    std::optional<quint64> m_stopped;  ///< the call the write is stopped at
    bool m_ended = false;
    std::atomic<bool> m_filtered = false;
    std::optional<platform::FileWay> m_record;
    std::optional<platform::WriteRefusal> m_refusal;
    std::optional<std::pair<uid_t, QList<gid_t>>> m_user;  ///< whose ids the write takes
    QByteArray m_runtime;                                  ///< the test's runtime folder, given back
};

}  // namespace qptest
