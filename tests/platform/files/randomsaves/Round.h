#pragma once
// One round of the randomised save run: its disk and folders, its child
// processes, and the checks of what they left.

#include "Mounts.h"
#include "RoundFiles.h"
#include "RoundPlan.h"
#include "RoundProcesses.h"
#include "TwoProcesses.h"
#include "platform/files/TemporaryFile.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace randomsaves {

/// One round: its disk and folders, its child processes, and the checks of
/// what they left.
class Round {
public:
    Round(const RoundPlan& plan, const QString& folder) : m_plan(plan), m_folder(folder) { }
    ~Round();

    /// Sets the round up; why not, where the disk could not be had (the
    /// round is then skipped).
    std::optional<QString> setUp();
    /// Runs the copies, the readers and the holders.
    void run();
    /// What the round found amiss.
    QStringList check();
    /// The last of what each copy told, for a message.
    QString copiesTold() const
    {
        QStringList told;
        for (qsizetype i = 0; i < m_plan.copies.size(); ++i) {
            const QList<QByteArray> lines = m_shared->copies[i].lines().trimmed().split('\n');
            QStringList last;
            for (qsizetype line = qMax(qsizetype(0), lines.size() - 12); line < lines.size(); ++line)
                last << QString::fromUtf8(lines[line]).left(160);
            told << QString("copy %1 told, last: %2")
                        .arg(QChar(m_plan.copies[i].letter))
                        .arg(last.join(" | "));
        }
        return told.join(u'\n');
    }
    /// What the round did, counted for the tally of the run.
    const QMap<QString, int>& tally() const { return m_tally; }

private:
    QString notePath() const { return m_notes + u'/' + m_plan.spelled(); }
    /// The note's real path, beneath any FUSE view.
    QString realNotePath() const { return m_realNotes + u'/' + m_plan.spelled(); }
    QString pathBy(Reach reach) const;
    QString plantedName(int index) const
    {
        return QString::fromUtf8(platform::FixedTemporaryName(encoded(m_plan.name), index));
    }
    QString discardName(int index) const
    {
        return QString::fromUtf8(platform::DiscardName(encoded(m_plan.name), index));
    }
    /// Names as the disk tells them apart.
    QString nameKey(const QString& name) const { return m_plan.onFat() ? name.toCaseFolded() : name; }
    QSet<QString> namesNow() const;
    /// The file `name` in the note's folder, for a message.
    QString describe(const QString& name) const;
    bool keepsOwners() const { return !m_plan.onFat(); }
    /// Whether what `copy` reads of the note may be what no save wrote,
    /// for the disk's doing: on fusefat (garbledReads), or through a view
    /// of a folder that another copy changes beneath it. The program reads
    /// as many bytes as the file's status gives, and the status a FUSE
    /// server that goes by names (bindfs) gives of an open file is that of
    /// the file at its name now, which a rename beneath may have replaced
    /// since it was opened.
    bool readsUnsure(const CopyPlan& copy) const
    {
        return m_plan.garbledReads() || (m_plan.mixedView() && copy.reach != Reach::Beneath);
    }
    void runCopy(const CopyPlan& copy, qptest::StartingLine& line);
    void runFinalSaves(QStringList& problems);
    void checkCopies(QStringList& problems);
    void checkReaders(QStringList& problems);
    void checkNote(QStringList& problems);
    void checkNames(const QString& when, bool final, QStringList& problems);
    void checkPlanted(QStringList& problems);
    void checkDisk(QStringList& problems);
    /// Lets the locks of the round's holders go.
    void stopHolders();

    const RoundPlan& m_plan;
    QString m_folder;     ///< the round's own folder
    QString m_notes;      ///< the note's folder, as the copies reach it by default
    QString m_realNotes;  ///< the note's folder beneath any FUSE view
    std::unique_ptr<qptest::FuseMount> m_mount;
    QString m_image;
    SharedMemory m_shared;
    QList<pid_t> m_copies;
    QList<int> m_copyStatus;
    QList<bool> m_copyInTime;
    QList<pid_t> m_readers;
    QList<pid_t> m_holders;
    int m_holdersUntil[2] {-1, -1};
    std::optional<Attributes> m_noteBefore;
    QHash<uid_t, int> m_accessBefore;
    std::optional<Attributes> m_keepBefore;
    QSet<uid_t> m_finalSavers;  ///< the users whose save after the round took place
    bool m_madeWritable = false;
    QHash<uid_t, int> m_accessAfterCopies;
    QMap<QString, int> m_tally;
};

}  // namespace randomsaves
