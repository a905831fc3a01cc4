/*
 * Checks the file-type records that FileTypes::_Initialize sets up, and the dialog filters and
 * name matching built on them. Filters takes a semicolon-separated list whose entries may be type
 * names or a Mac type code, and Matches tests one file name against one record's extensions.
 */
#include "TestEnvironment.h"

#include "model/FileTypes.h"

class TestFileTypes : public QObject {
    Q_OBJECT
private slots:
    void fileTypeRecords()
    {
        // The records are only read after this call fills them, so every check below depends on it
        // running first.
        FileTypes::_Initialize();
        QCOMPARE(FileTypes::pText.Name, QStringLiteral("text"));
        QVERIFY(FileTypes::pText.Extensions.isEmpty());
        QCOMPARE(FileTypes::pText.MacType, QStringLiteral("TEXT"));
        QCOMPARE(FileTypes::pText.MacCreator, QStringLiteral("R*ch"));
        QCOMPARE(FileTypes::pQuillpadsPref.Name, QStringLiteral("Quillpads/Pref"));
        QCOMPARE(FileTypes::pQuillpadsPref.Extensions, QStringLiteral(".qppref"));
        QCOMPARE(FileTypes::pQuillpadsPref.MacType, QStringLiteral("pref"));
        QCOMPARE(FileTypes::pQuillpadsDocument.Name, QStringLiteral("Quillpads/Document"));
        QCOMPARE(FileTypes::pQuillpadsDocument.Extensions, QStringLiteral(".qpxml"));
        QCOMPARE(FileTypes::pQuillpadsDocument.MacCreator, QStringLiteral("Qpdy"));
    }

    void fileFilters()
    {
        const QList<platform::FileFilter> notes = FileTypes::Filters("Quillpads/Document;text");
        QCOMPARE(notes.size(), 3);
        // With two types the first filter carries all their patterns together, then one filter per
        // type follows in the order the list names them.
        QCOMPARE(notes[0].patterns, (QStringList {"*.qpxml", "*.txt", "*.text"}));  // both at once first
        QCOMPARE(notes[1].patterns, QStringList {"*.qpxml"});
        QCOMPARE(notes[2].patterns, (QStringList {"*.txt", "*.text"}));

        const QList<platform::FileFilter> text = FileTypes::Filters("TEXT");
        QCOMPARE(text.size(), 1);
        QCOMPARE(text[0].patterns, (QStringList {"*.txt", "*.text"}));
        // An unknown name yields no filter at all rather than an empty one.
        QVERIFY(FileTypes::Filters("unknown").isEmpty());

        // The extension is compared without regard to letter case and only at the very end of the
        // name, so a further extension after it makes the match fail.
        QVERIFY(FileTypes::Matches(FileTypes::pQuillpadsDocument, "List.QPXML"));
        QVERIFY(!FileTypes::Matches(FileTypes::pQuillpadsDocument, "List.qpxml.txt"));
        QVERIFY(FileTypes::Matches(FileTypes::pText, "read me.txt"));
        QVERIFY(!FileTypes::Matches(FileTypes::pText, "notes.qpxml"));
    }
};

QP_TEST_MAIN(TestFileTypes)
#include "tst_filetypes.moc"
