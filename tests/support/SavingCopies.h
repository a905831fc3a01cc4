#pragma once
// Copies of the program with one note open, each saving it over and over at
// once (the note open on two displays), as the tests and a benchmark of the
// atomic writer run them: what each wrote is told whole by its contents,
// and whether a save that took the file's place was then replaced by the
// other without being seen. All inline, so that the benchmarks, which are
// built without the tests, use them as well.

#include "platform/files/AtomicFileWriter.h"
#include "platform/files/FileWay.h"
#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace qptest {

/// The contents a write (the one called `writer`, its number `number`)
/// writes in the tests of writes at once, `size` bytes: large enough for a
/// write to take a while, and told whole.
inline QByteArray contentsOfWrite(char writer, int number, qsizetype size = 64 * 1024)
{
    QByteArray contents = "write " + QByteArray(1, writer) + ' ' + QByteArray::number(number) + '\n';
    return contents.leftJustified(size, writer);
}

/// Whether `contents` are all that one write (contentsOfWrite) wrote.
inline bool isOneWriteWhole(const QByteArray& contents)
{
    const qsizetype line = contents.indexOf('\n');
    if (!contents.startsWith("write ") || line < 8)
        return false;
    const char writer = contents[6];
    return contents == contentsOfWrite(writer, contents.mid(8, line - 8).toInt(), contents.size());
}

/// The write that wrote `contents` (contentsOfWrite): its writer's letter
/// and its number, as "A12"; empty for no whole write's contents.
inline QByteArray writeOf(const QByteArray& contents)
{
    if (!isOneWriteWhole(contents))
        return {};
    return contents.mid(6, 1) + contents.mid(8, contents.indexOf('\n') - 8);
}

/// The record a note keeps of its file once it has read it, and what it
/// read; nothing where no file was there to read.
inline std::optional<std::pair<platform::FileWay, QByteArray>> readRecord(const platform::FolderItem& file)
{
    const platform::FileContent content = file.read(qint64(1) << 30);
    if (content.problem)
        return std::nullopt;
    return std::pair {platform::FileWay::afterRead(file, content), content.bytes};
}

/// The note read as a copy opens it (readRecord), tried again where a FUSE
/// disk shows it missing for a moment: through FUSE a file replaced by a
/// rename is missing for a moment.
inline std::optional<std::pair<platform::FileWay, QByteArray>> readAsOpened(const platform::FolderItem& file)
{
    std::optional<std::pair<platform::FileWay, QByteArray>> read;
    for (int tries = 0; !read && tries < 1000; ++tries)
        read = readRecord(file);
    return read;
}

/// How a copy saves in keepSaving.
struct CopySaving {
    char copy = 'A';             ///< its letter, which its writes carry
    qsizetype size = 64 * 1024;  ///< the size of each of its writes
    int mostSaves = 200;
    QDeadlineTimer deadline;  ///< when it stops saving
    /// Run before the save of each number (to save it under a umask, say).
    std::function<void(int number)> beforeSave;
    /// The write whose contents the bytes read are whole, or nothing.
    std::function<QByteArray(const QByteArray& contents)> wholeWrite = writeOf;
    /// What is told of contents that are no whole write, after "part ".
    std::function<QByteArray(const QByteArray& contents)> partShown;
};

/// A copy of the program with one note open, as it was `opened` (its record
/// and what was read; nothing where it could not be read whole), saving it
/// over and over (contentsOfWrite(copy, number, size)) as `how` says: it
/// keeps the record of the file as it last read or wrote it, as the program
/// does, and where a save finds that another program has changed the file,
/// it reads the file again (what it read is what it saw) and saves anew. It
/// tells what it does as lines (`tell`): "saved <write> <the write it saw
/// last>" for each save that took the file's place; "asked" for each save
/// refused for another program's change, followed by "read <write>", or by
/// "part <what>" where the read found no whole write's contents (the copy
/// then saves against what it had); "failed <kind> <why>" for each other
/// refusal, and for one where the file held what the copy saw last after
/// all ("failed <kind> refused as changed, unchanged").
inline void keepSaving(const platform::FolderItem& file,
                       std::optional<std::pair<platform::FileWay, QByteArray>> opened, const CopySaving& how,
                       const std::function<void(const QByteArray& line)>& tell)
{
    std::optional<platform::FileWay> record;
    QByteArray seen;
    if (opened) {
        record = std::move(opened->first);
        seen = how.wholeWrite(opened->second);
    }
    for (int number = 0; number < how.mostSaves && !how.deadline.hasExpired(); ++number) {
        if (how.beforeSave)
            how.beforeSave(number);
        platform::AtomicFileWriter writer(file, record);
        std::optional<platform::WriteRefusal> refusal = writer.refusal();
        if (!refusal)
            refusal = writer.write(contentsOfWrite(how.copy, number, how.size));
        if (!refusal) {
            const QByteArray saved = QByteArray(1, how.copy) + QByteArray::number(number);
            tell("saved " + saved + ' ' + seen);
            seen = saved;
            record = writer.written();
        } else if (refusal->kind == platform::WriteRefusal::Kind::FileChanged) {
            tell("asked");
            const std::optional<std::pair<platform::FileWay, QByteArray>> read = readAsOpened(file);
            const QByteArray now = read ? how.wholeWrite(read->second) : QByteArray();
            if (now.isEmpty()) {
                QByteArray part = read ? (how.partShown ? how.partShown(read->second) : QByteArray())
                                       : QByteArray("no file");
                tell(part.isEmpty() ? QByteArray("part") : "part " + part);
                continue;
            }
            tell("read " + now);
            // The others' saves are each told by a name of their own: the
            // file still holding the save this copy saw last was unchanged.
            if (now == seen)
                tell("failed " + QByteArray::number(int(refusal->kind)) + " refused as changed, unchanged");
            record = read->first;
            seen = now;
        } else {
            tell("failed " + QByteArray::number(int(refusal->kind)) + ' ' +
                 refusal->reason.toUtf8().replace('\n', ' '));
        }
    }
}

/// A copy of the program that opens the note and saves it (keepSaving) up
/// to `mostSaves` times, for up to `milliseconds` from then: what it told,
/// a line each; "part" first where it could not read the note whole.
inline QByteArray saveOverAndOver(const platform::FolderItem& file, char copy, int mostSaves,
                                  int milliseconds, qsizetype size = 64 * 1024)
{
    QByteArray told;
    const auto tell = [&told](const QByteArray& line) { told += line + '\n'; };
    std::optional<std::pair<platform::FileWay, QByteArray>> opened = readAsOpened(file);
    if (!opened || writeOf(opened->second).isEmpty()) {
        tell("part");
        opened.reset();
    }
    CopySaving how;
    how.copy = copy;
    how.size = size;
    how.mostSaves = mostSaves;
    how.deadline = QDeadlineTimer(milliseconds);
    keepSaving(file, std::move(opened), how, tell);
    return told;
}

/// What copies that saved one note over and over (saveOverAndOver) did,
/// all told.
struct CopiesReport {
    QList<int> saves;  ///< by copy: its saves that took the file's place
    QList<int> asked;  ///< by copy: its saves that found the other's change
    int parts = 0;     ///< reads that found a part of a write
    int failures = 0;  ///< saves refused for anything else
    QString firstFailure;
    /// The saves that took the file's place and were replaced by another
    /// save that had not seen them: neither the last, nor the one the next
    /// save saw.
    QStringList unseen;

    /// Judges what each copy told (`told`, in the order of the copies) and
    /// the file's contents at the end (`last`).
    static CopiesReport of(const QList<QByteArray>& told, const QByteArray& last)
    {
        CopiesReport report;
        QHash<QByteArray, QByteArray> saves;  // each save, with the save it saw last
        QSet<QByteArray> seen;
        for (const QByteArray& copy : told) {
            int saved = 0;
            int asked = 0;
            for (const QByteArray& line : copy.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.first() == "saved" && words.size() == 3) {
                    saves.insert(words[1], words[2]);
                    seen << words[2];
                    ++saved;
                } else if (words.first() == "asked") {
                    ++asked;
                } else if (words.first() == "part") {
                    ++report.parts;
                } else if (words.first() == "failed") {
                    if (report.failures++ == 0)
                        report.firstFailure = QString::fromUtf8(line.mid(7));
                }
            }
            report.saves << saved;
            report.asked << asked;
        }
        const QByteArray lastWrite = writeOf(last);
        for (auto save = saves.cbegin(); save != saves.cend(); ++save)
            if (save.key() != lastWrite && !seen.contains(save.key()))
                report.unseen << QString::fromLatin1(save.key());
        if (!lastWrite.isEmpty() && lastWrite != "-0" && !saves.contains(lastWrite))
            ++report.parts;  // the file holds what no save says it wrote
        return report;
    }
};

}  // namespace qptest
