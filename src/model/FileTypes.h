#pragma once
// The kinds of file the program declares: plain text, its preference files
// and its note documents. Open dialogs name them in filter texts such as
// "Quillpads/Document;text". Files carry no type and creator codes here; a
// record matches files by their name's extension.

#include "platform/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace FileTypes {

struct FileType {
    QString Name;          ///< the name filter texts use ("Quillpads/Document")
    QString Extensions;    ///< the declared extension (".qpxml"), possibly empty
    QString MacType;       ///< four-character type code (kept for the record)
    QString MacCreator;    ///< four-character creator code (kept for the record)
    QString DisplayName;   ///< the name shown in file dialogs
    QStringList Patterns;  ///< the file-name patterns that match it ("*.qpxml")
};

/// Plain text: no declared extension; matches "*.txt" and "*.text".
extern FileType pText;
/// The program's preference files (".qppref").
extern FileType pQuillpadsPref;
/// The program's note documents (".qpxml").
extern FileType pQuillpadsDocument;

/// Sets up the three records; called once at start-up.
void _Initialize();

/// The dialog filters for a filter text listing record names separated by
/// ";" (compared without regard to case; unknown names are skipped). With more
/// than one record, the first filter offers all of them together, followed by
/// one filter per record.
QList<platform::FileFilter> Filters(const QString& filterText);

/// True when a file name matches one of the record's patterns (without
/// regard to case).
bool Matches(const FileType& type, const QString& fileName);

}  // namespace FileTypes
