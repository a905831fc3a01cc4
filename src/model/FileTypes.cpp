/*
 * Defines the three file-type records and turns a semicolon-separated list of their names into
 * dialog filters, or tests a file name against a record's wildcard patterns. Filters sets up the
 * records itself when pText has no name yet, so it also works before _Initialize has run.
 */
#include "model/FileTypes.h"

#include "platform/text/Text.h"

#include <QRegularExpression>

namespace FileTypes {

FileType pText;
FileType pQuillpadsPref;
FileType pQuillpadsDocument;

void _Initialize()
{
    pText = {QStringLiteral("text"),       QString(),
             QStringLiteral("TEXT"),       QStringLiteral("R*ch"),
             QStringLiteral("Text Files"), {QStringLiteral("*.txt"), QStringLiteral("*.text")}};
    pQuillpadsPref = {QStringLiteral("Quillpads/Pref"),
                      QStringLiteral(".qppref"),
                      QStringLiteral("pref"),
                      QStringLiteral("Qpdy"),
                      QStringLiteral("Quillpads Preferences"),
                      {QStringLiteral("*.qppref")}};
    pQuillpadsDocument = {QStringLiteral("Quillpads/Document"),
                          QStringLiteral(".qpxml"),
                          QStringLiteral("TEXT"),
                          QStringLiteral("Qpdy"),
                          QStringLiteral("Quillpads Notes"),
                          {QStringLiteral("*.qpxml")}};
}

QList<platform::FileFilter> Filters(const QString& filterText)
{
    if (pText.Name.isEmpty())
        _Initialize();
    QList<const FileType*> chosen;
    // Example: "Quillpads/Document; text" yields the document record and then text, in the order
    // of the filter text; repeats and unknown names add nothing.
    for (const QString& part : filterText.split(u';', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        for (const FileType* type : {&pQuillpadsDocument, &pQuillpadsPref, &pText}) {
            if (platform::SameText(type->Name, name) && !chosen.contains(type))
                chosen << type;
        }
    }
    QList<platform::FileFilter> filters;
    // With two or more records, a combined filter comes first, such as "Quillpads Notes and Text
    // Files" with *.qpxml, *.txt and *.text.
    if (chosen.size() > 1) {
        platform::FileFilter all;
        QStringList names;
        for (const FileType* type : chosen) {
            names << type->DisplayName;
            all.patterns << type->Patterns;
        }
        all.name = names.join(QStringLiteral(" and "));
        filters << all;
    }
    for (const FileType* type : chosen)
        filters << platform::FileFilter {type->DisplayName, type->Patterns};
    return filters;
}

bool Matches(const FileType& type, const QString& fileName)
{
    for (const QString& pattern : type.Patterns) {
        // Each pattern becomes an anchored, case-insensitive regular expression, so "*.qpxml"
        // matches "a.QPXML" but not "a.qpxml.bak".
        const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                            QRegularExpression::CaseInsensitiveOption);
        if (expression.match(fileName).hasMatch())
            return true;
    }
    return false;
}

}  // namespace FileTypes
