#include "StoppedWrite.h"

#include "TestUsers.h"

#include <cerrno>
#include <future>

#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qptest {

using platform::AtomicFileWriter;
using platform::FileWay;
using platform::FolderItem;

namespace {

/// The system calls a write can be stopped at, by name.
QList<long> systemCallsNamed(const QString& name)
{
    if (name == "flock")
        return {SYS_flock};
    if (name == "unlink")
        return {SYS_unlink, SYS_unlinkat};
    if (name == "rename")
        return {SYS_rename, SYS_renameat, SYS_renameat2};
    if (name == "link")
        return {SYS_link, SYS_linkat};
    if (name == "fchown")  // a file given its owner and group
        return {SYS_fchown};
    if (name == "fdatasync")  // the temporary file's sync, once its contents are written
        return {SYS_fdatasync};
    if (name == "pause")  // a wait, as for another write's turn over the file
        return {SYS_nanosleep, SYS_clock_nanosleep};
    qFatal("no system call called %s", qPrintable(name));
}

}  // namespace

StoppedWrite::StoppedWrite(FolderItem file, QByteArray data, const QStringList& stops,
                           QList<RefusedCall> refused, std::optional<FileWay> record)
    : m_file(std::move(file)),
      m_data(std::move(data)),
      m_stops(stops),
      m_refused(std::move(refused)),
      m_record(std::move(record))
{
    for (const QString& stop : stops)
        m_numbers += systemCallsNamed(stop);
}

StoppedWrite::~StoppedWrite()
{
    // A write still stopped (the test failed on the way) is let go: its
    // calls fail once no listener waits for them.
    m_listener.reset();
    if (m_thread.joinable())
        m_thread.join();
    if (m_user)
        qputenv("XDG_RUNTIME_DIR", m_runtime);
}

void StoppedWrite::asUser(uid_t uid, const QList<gid_t>& groups)
{
    m_user = std::make_pair(uid, groups);
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
    useRuntimeFolderOf(uid);
}

bool StoppedWrite::goOn()
{
    if (m_ended)
        return false;
    if (!m_thread.joinable())
        start();
    else if (m_stopped)
        letGoOn(*std::exchange(m_stopped, std::nullopt));
    for (;;) {
        pollfd watched[] {{m_end.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
        if (::poll(watched, m_listener.valid() ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            qFatal("cannot wait for a stopped write");
        }
        if (m_listener.valid() && (watched[1].revents & POLLIN)) {
            seccomp_notif call {};
            if (::ioctl(m_listener.get(), SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
                continue;  // the call was given up meanwhile
            if (m_next < m_stops.size() && systemCallsNamed(m_stops[m_next]).contains(call.data.nr)) {
                ++m_next;
                m_stopped = call.id;
                return true;
            }
            letGoOn(call.id);
            continue;
        }
        if (watched[0].revents & POLLIN) {
            m_thread.join();
            m_ended = true;
            return false;
        }
    }
}

void StoppedWrite::start()
{
    m_end.reset(::eventfd(0, EFD_CLOEXEC));
    std::promise<FileDescriptor> listener;
    std::future<FileDescriptor> listened = listener.get_future();
    m_thread = std::thread([this, listener = std::move(listener)]() mutable {
        // The system calls themselves, which change the ids of the
        // calling thread alone (the C library's change every thread's).
        if (m_user) {
            const auto& [uid, groups] = *m_user;
            if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0 ||
                ::syscall(SYS_setresgid, groups.first(), groups.first(), groups.first()) != 0 ||
                ::syscall(SYS_setresuid, uid, uid, uid) != 0)
                qFatal("cannot take the ids of user %u", uint(uid));
        }
        bool filtered = refuseCalls(m_refused);
        FileDescriptor notified;
        if (filtered && !m_numbers.isEmpty()) {
            notified = notifyCalls(m_numbers);
            filtered = notified.valid();
        }
        m_filtered = filtered;
        listener.set_value(std::move(notified));
        if (filtered) {
            AtomicFileWriter writer(m_file, m_record);
            m_refusal = writer.refusal() ? writer.refusal() : writer.write(m_data);
        }
        const quint64 ended = 1;
        (void)::write(m_end.get(), &ended, sizeof ended);
    });
    m_listener = listened.get();
}

void StoppedWrite::letGoOn(quint64 call)
{
    seccomp_notif_resp answer {};
    answer.id = call;
    answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(m_listener.get(), SECCOMP_IOCTL_NOTIF_SEND, &answer);
}

}  // namespace qptest
