#pragma once
// System calls that the system refuses, as a file system or a system that
// does not take them would, or hands to the test before it carries them out:
// seccomp filters installed on one thread (or in a child process). Inline,
// so that the benchmarks, which are built without the tests, can use them.

#include "platform/files/FileDescriptor.h"

#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qptest {

using platform::FileDescriptor;

/// A system call that the system refuses, with `error`; with a `flag`, only
/// when the call's third argument has it. With the error kKilled, the
/// process is killed at the call instead, as a kill at that moment would.
struct RefusedCall {
    long number;
    int error;
    quint32 flag = 0;
};
inline constexpr int kKilled = 0;

/// Installs the seccomp filter `program` on the thread that calls it, with
/// `flags`: what the system call gives (a listener for
/// SECCOMP_FILTER_FLAG_NEW_LISTENER), or -1 when the system takes no such
/// filter.
inline long installFilter(std::vector<sock_filter> program, unsigned flags = 0)
{
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter {static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter);
}

/// Installs a seccomp filter that refuses `calls` on the thread that calls
/// it; false when the system takes no such filter.
inline bool refuseCalls(const QList<RefusedCall>& calls)
{
    std::vector<sock_filter> program;
    for (const RefusedCall& call : calls) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const auto skip = static_cast<unsigned char>(call.flag ? 3 : 1);  // to the next call's check
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(call.number), 0, skip));
        if (call.flag) {
            // The low half of the third argument (this is a little-endian test).
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.flag, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K,
                                   call.error == kKilled
                                       ? SECCOMP_RET_KILL_PROCESS
                                       : SECCOMP_RET_ERRNO | (quint32(call.error) & SECCOMP_RET_DATA)));
    }
    return installFilter(std::move(program)) == 0;
}

/// Installs a seccomp filter that hands every call of the system calls
/// `numbers` on the thread that calls it to a listener, which the call waits
/// for: the listener's descriptor, or none when the system takes no such
/// filter.
inline FileDescriptor notifyCalls(const QList<long>& numbers)
{
    std::vector<sock_filter> program;
    for (const long number : numbers) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    return FileDescriptor(int(installFilter(std::move(program), SECCOMP_FILTER_FLAG_NEW_LISTENER)));
}

/// Runs `work` on a thread of its own on which the system refuses `calls`,
/// as a file system or a system that does not take them would (a seccomp
/// filter, which holds for that thread alone). False, with nothing run, when
/// the system takes no such filter.
inline bool withRefusedCalls(const QList<RefusedCall>& calls, const std::function<void()>& work)
{
    bool installed = false;
    std::thread thread([&] {
        installed = refuseCalls(calls);
        if (installed)
            work();
    });
    thread.join();
    return installed;
}

}  // namespace qptest
