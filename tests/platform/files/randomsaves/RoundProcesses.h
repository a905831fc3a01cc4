#pragma once
// The child processes of a round of the randomised save run: copies of the
// program saving the note, readers, holders of locks; and what they tell
// the test, in memory shared with it.

#include "RoundPlan.h"
#include "SystemCalls.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>

#include <atomic>
#include <functional>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <sys/types.h>

namespace randomsaves {

/// What each process of a round may tell, at most, in bytes.
constexpr int kLogBytes = 60000;

/// Lines of text a process of the round adds as it goes, in memory shared
/// with the test: what a process killed on the way told stays.
struct SharedLog {
    std::atomic<int> length;
    char text[kLogBytes];

    void add(const QByteArray& line)
    {
        const int at = length.load();
        const int size = int(qMin(qsizetype(kLogBytes - at), line.size() + 1));
        if (size <= 0)
            return;
        std::memcpy(text + at, (line + '\n').constData(), size_t(size));
        length.store(at + size);
    }
    QByteArray lines() const { return QByteArray(text, length.load()); }
};

struct ReadCounts {
    std::atomic<int> reads;
    std::atomic<int> wholes;
    std::atomic<int> parts;    ///< reads that found anything but one save whole
    std::atomic<int> missing;  ///< reads that found no file
    std::atomic<int> missingOnceThere;
    std::atomic<int> denied;
    char firstPart[200];
};

struct Shared {
    std::atomic<int> stop;
    SharedLog copies[kMostCopies];
    ReadCounts readers[kMostReaders];
    SharedLog finals[kMostUsers];
};

/// Memory shared with the child processes of a round.
class SharedMemory {
public:
    SharedMemory()
    {
        void* at = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            qFatal("cannot share memory with child processes");
        m_shared = new (at) Shared();
    }
    ~SharedMemory() { ::munmap(m_shared, sizeof(Shared)); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    Shared* operator->() const { return m_shared; }

private:
    Shared* m_shared;
};

/// The write whose contents `contents` are, whole ("A12", "-0"), or nothing
/// for anything else: a part of one, or one of another size than its
/// writer's saves have.
QByteArray wholeWriteOf(const QByteArray& contents, const QHash<char, qsizetype>& sizes);

/// What a read found that is no save whole, in a few words: its size, its
/// start, and where it first differs from the save its start names.
QByteArray partShown(const QByteArray& contents, const QHash<char, qsizetype>& sizes);

/// The system calls a copy is killed at, by name.
QList<qptest::RefusedCall> killCallsNamed(const QString& name);

/// Takes the ids of `uid` in a child process (the superuser keeps its own).
void becomeInChild(uid_t uid);

/// A copy of the program with the note open, saving it over and over until
/// `deadline` (at most 200 times, keepSaving), each save under its umask,
/// and killed where its plan says; it tells what it does on `log` as it goes.
void saveAsACopy(const CopyPlan& copy, const platform::FolderItem& file, const QHash<char, qsizetype>& sizes,
                 std::pair<platform::FileWay, QByteArray> opened, QDeadlineTimer deadline, SharedLog& log);

/// Reads the note over and over until told to stop, counting what it finds.
void readOverAndOver(const ReaderPlan& reader, const QString& path, const QHash<char, qsizetype>& sizes,
                     const std::atomic<int>& stop, ReadCounts& counts);

/// Forks a child process that runs `work` and ends.
pid_t runChild(const std::function<void()>& work);

/// Waits for `child` until `deadline`, then kills it: its wait status, and
/// whether it ended in time.
std::pair<int, bool> waitFor(pid_t child, QDeadlineTimer deadline);

/// Whether a child ended with the wait status `status` was killed, as the
/// round kills it (SIGKILL) or a filter of its system calls does (SIGSYS).
bool killedBySignal(int status);

/// Holds a lock on `path` as `holder` says in a child process until the
/// pipe `until` is closed by the test (which holds its other end,
/// `untilTold`); tells on `ready` whether it holds it.
pid_t holdLock(const Holder& holder, int ready, const int (&until)[2]);

}  // namespace randomsaves
