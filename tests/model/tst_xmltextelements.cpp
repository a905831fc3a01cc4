// Elements holding one true-or-false word or one text, indented with tabs.

#include "TestEnvironment.h"

#include "model/NoteFile.h"
#include "model/XmlTextElements.h"

using namespace XMLmodule;

namespace {

// Tests the writers and readers of elements that hold one boolean or one text. Boolean_ToXML and
// String_ToXML append a named child to a parent node, indented by a number of tabs, optionally
// with a line break and the same indent before the closing tag. Boolean_FromXML and String_FromXML
// read the values back. Each case builds a pugixml document, compares its written body with the
// expected bytes, then reads the values back from it.
QByteArray bodyOf(const pugi::xml_document& doc)
{
    QByteArray bytes = DocumentBytes(doc);
    // Drops everything up to and including the declaration's "?>", so the expected strings start
    // at the root element.
    return bytes.mid(bytes.indexOf("?>") + 2);
}

}  // namespace

class TestXmlTextElements : public QObject {
    Q_OBJECT
private slots:
    void writesIndentedElements_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QByteArray>("expected");
        // The level sets the tabs before each child: level 2 puts "\n\t\t" before each one. No
        // break comes before "</Entry>", because only the children are indented.
        QTest::newRow("level 0")
            << 0 << false
            << QByteArray("<Entry>\n<AutoOpen>True</AutoOpen>\n<MenuName>Plan</MenuName></Entry>");
        QTest::newRow("level 2")
            << 2 << false
            << QByteArray("<Entry>\n\t\t<AutoOpen>True</AutoOpen>\n\t\t<MenuName>Plan</MenuName></Entry>");
        // With closing set, "\n" plus the same tabs also goes before each closing tag: at level 1,
        // "True\n\t</AutoOpen>".
        QTest::newRow("closing")
            << 1 << true
            << QByteArray(
                   "<Entry>\n\t<AutoOpen>True\n\t</AutoOpen>\n\t<MenuName>Plan\n\t</MenuName></Entry>");
    }
    void writesIndentedElements()
    {
        QFETCH(int, level);
        QFETCH(bool, closing);
        QFETCH(QByteArray, expected);
        pugi::xml_document doc;
        pugi::xml_node entry = doc.append_child("Entry");
        const pugi::xml_node before = entry;
        Boolean_ToXML(true, entry, doc, "AutoOpen", level, closing);
        String_ToXML("Plan", entry, doc, "MenuName", level, closing);
        // The writers take the parent by reference, so this checks that they append to it without
        // making it refer to another node.
        QCOMPARE(entry, before);  // the parent still refers to the same node
        QCOMPARE(bodyOf(doc), expected);
        // Only the first child is read, so the closing indentation does not matter.
        QCOMPARE(Boolean_FromXML(entry.child("AutoOpen")), true);
        QCOMPARE(String_FromXML(entry.child("MenuName")), QStringLiteral("Plan"));
    }

    void booleansReadBack_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << QByteArray("<b>True</b>") << true;
        QTest::newRow("true") << QByteArray("<b>true</b>") << true;
        QTest::newRow("TRUE") << QByteArray("<b>TRUE</b>") << true;
        QTest::newRow("False") << QByteArray("<b>False</b>") << false;
        // Only spellings of "true" count: any other word, or an element with no text, reads as
        // false.
        QTest::newRow("other") << QByteArray("<b>yes</b>") << false;
        QTest::newRow("no text") << QByteArray("<b/>") << false;
    }
    void booleansReadBack()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, expected);
        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(xml.constData(), size_t(xml.size())));
        QCOMPARE(Boolean_FromXML(doc.document_element()), expected);
    }

    void booleansRoundTrip()
    {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("r");
        Boolean_ToXML(false, root, doc, "No", 1, false);
        Boolean_ToXML(true, root, doc, "Yes", 1, false);
        QCOMPARE(Boolean_FromXML(root.child("No")), false);
        QCOMPARE(Boolean_FromXML(root.child("Yes")), true);
        // False is written as the word "False", in the same capitalisation that the reader accepts
        // for true.
        QVERIFY(bodyOf(doc).contains("<No>False</No>"));
    }

    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Groceries"
                               << "Groceries";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("markup") << "a<b>&c"
                                << "a<b>&c";
        // Both "\r\n" and a lone "\r" come back as "\n", so each of the four lines survives as one
        // line.
        QTest::newRow("line ends") << "one\r\ntwo\rthree\nfour"
                                   << "one\ntwo\nthree\nfour";
        QTest::newRow("base64 lines") << "QUJD\nREVG\r\nR0g="
                                      << "QUJD\nREVG\nR0g=";
        // The NUL character cannot be kept in the XML text, so "a", NUL, "b" comes back as "ab".
        QTest::newRow("NUL left out") << QString("a") + QChar(0) + "b"
                                      << "ab";
    }
    void textsRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("r");
        String_ToXML(text, root, doc, "FileData", 1, false);
        // Through the bytes, as the file does it.
        const QByteArray bytes = DocumentBytes(doc);
        pugi::xml_document back;
        QVERIFY(back.load_buffer(bytes.constData(), size_t(bytes.size())));
        QCOMPARE(String_FromXML(back.document_element().child("FileData")), expected);
        // Reading the node in memory as well as the reparsed bytes shows that both paths give the
        // same text.
        QCOMPARE(String_FromXML(root.child("FileData")), expected);
    }
};

QP_TEST_MAIN(TestXmlTextElements)
#include "tst_xmltextelements.moc"
