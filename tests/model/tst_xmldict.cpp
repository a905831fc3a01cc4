/*
 * Tests the XMLDictionary reader and writer. ExportXMLString turns a Dictionary into xmldict or
 * plist text. LoadXML and LoadXMLBytes merge a document into an existing dictionary and return
 * whether it was accepted. SaveXML writes the text to a file. Helpers wrap a body into a minimal
 * document or cut one entry's body out of the written text, so most cases compare exact output or
 * round-trip through the reader. The cases cover each value kind's element, indentation, shared
 * and self-holding containers, root and version acceptance, rejected input leaving the target
 * untouched, input encodings, very deep nesting, and the Storage* accessors.
 */
#include "TestEnvironment.h"

#include "model/XmlDictionary.h"
#include "platform/text/Text.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

// Needed so Value can be a QTest data column and be fetched with QFETCH in the data-driven cases.
Q_DECLARE_METATYPE(XMLDictionary::Value)

using namespace XMLDictionary;

namespace {

/// Whether a dictionary can be read straight from a file.
template <typename File>
concept ReadsAFile = requires(Dictionary& dictionary, const File& file)
{
    // The requirement is an unevaluated call, so the concept is true only when some LoadXML
    // overload takes that file type; files() uses it to assert that FolderItem has no such
    // overload.
    LoadXML(dictionary, file);
};

// The exact prefix the writer emits; whole-output comparisons below break if the declaration or
// either document type line changes.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
// Built from the header's system-id constant, so the expectation follows that constant rather than
// repeating it.
const QString kXmlDictDoctype =
    QStringLiteral("<!DOCTYPE xmldict PUBLIC \"-//Corvantis//DTD XMLDICT 1.1//EN\" \"%1\">\n")
        .arg(QLatin1String(kXmlDictSystemId));
const QString kPlistDoctype =
    QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"%1\">\n")
        .arg(QLatin1String(kPlistSystemId));

/// The body of an xmldict document holding one entry "k" with the value.
QString writtenEntry(const Value& value, bool plist)
{
    // A fresh dictionary with the single key "k" makes the written body exactly one key element
    // plus one value element.
    DictionaryRef dictionary = Dictionary::create();
    dictionary->setValue(QStringLiteral("k"), value);
    const QString text = ExportXMLString(*dictionary, plist);
    const QString open = plist ? QStringLiteral("<dict>") : QStringLiteral("<xmldict version=\"1.1\">");
    const QString close = plist ? QStringLiteral("\n</dict>") : QStringLiteral("\n</xmldict>");
    // Searching for the first open tag skips the declaration, doctype and, for plists, the outer
    // plist line; lastIndexOf finds the top-level close, since nested closes carry a tab after the
    // newline. For Value::fromInteger(-42) the result is
    // "\n\t<key>k</key>\n\t<integer>-42</integer>": it starts at the newline after the root tag
    // and stops before the newline of the close.
    const qsizetype start = text.indexOf(open) + open.size();
    const qsizetype end = text.lastIndexOf(close);
    return text.mid(start, end - start);
}

// The dictionary is returned even when loading fails, so callers can still look at it; ok is
// written only when a pointer is passed.
DictionaryRef loaded(const QString& text, bool* ok = nullptr)
{
    DictionaryRef dictionary = Dictionary::create();
    const bool result = LoadXML(*dictionary, text);
    if (ok)
        *ok = result;
    return dictionary;
}

// A one-line document with no doctype, so reader cases control every element. The two-argument
// arg() fills %1 and %2 in one pass, so a body that contains "%1" is not substituted again.
QString xmldict(const QString& body, const QString& version = QStringLiteral("1.1"))
{
    return QStringLiteral("<?xml version=\"1.0\"?><xmldict version=\"%1\">%2</xmldict>").arg(version, body);
}

}  // namespace

// Each private slot is one QTest case; slots ending in _data supply the rows for the slot of the
// same name.
class TestXmlDict : public QObject {
    Q_OBJECT
private slots:
    // An empty dictionary still gets its open and close root tags on separate lines, followed by a
    // final newline.
    void emptyDictionaryXmlDict()
    {
        const DictionaryRef dictionary = Dictionary::create();
        QCOMPARE(ExportXMLString(*dictionary, false),
                 kDecl + kXmlDictDoctype + QStringLiteral("<xmldict version=\"1.1\">\n</xmldict>\n"));
    }

    // The plist form nests an empty dict inside the plist root, one element per line.
    void emptyDictionaryPlist()
    {
        const DictionaryRef dictionary = Dictionary::create();
        QCOMPARE(ExportXMLString(*dictionary, true),
                 kDecl + kPlistDoctype +
                     QStringLiteral("<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n"));
    }

    // Entries come out in insertion order, not sorted: W_Top is written before W_Left. Each
    // nesting level adds one tab, and the final newline leaves an empty last element after the
    // split.
    void documentLayout()
    {
        const DictionaryRef dictionary = Dictionary::create();
        dictionary->setValue(QStringLiteral("AutoAdd"), Value::fromBoolean(true));
        dictionary->setValue(QStringLiteral("DefaultFontSize"), Value::fromInteger(10));
        const DictionaryRef window = Dictionary::create();
        window->setValue(QStringLiteral("W_Top"), Value::fromInteger(1));
        window->setValue(QStringLiteral("W_Left"), Value::fromInteger(2));
        dictionary->setValue(QStringLiteral("W"), Value::fromDictionary(window));
        const QStringList lines = ExportXMLString(*dictionary, false).split(u'\n');
        const QStringList expected = {
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
            kXmlDictDoctype.trimmed(),
            QStringLiteral("<xmldict version=\"1.1\">"),
            QStringLiteral("\t<key>AutoAdd</key>"),
            QStringLiteral("\t<true/>"),
            QStringLiteral("\t<key>DefaultFontSize</key>"),
            QStringLiteral("\t<integer>10</integer>"),
            QStringLiteral("\t<key>W</key>"),
            QStringLiteral("\t<dict>"),
            QStringLiteral("\t\t<key>W_Top</key>"),
            QStringLiteral("\t\t<integer>1</integer>"),
            QStringLiteral("\t\t<key>W_Left</key>"),
            QStringLiteral("\t\t<integer>2</integer>"),
            QStringLiteral("\t</dict>"),
            QStringLiteral("</xmldict>"),
            QString(),
        };
        QCOMPARE(lines, expected);
    }

    // Rows give the exact text writtenEntry returns for each value kind, in either form.
    void valueElements_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<bool>("plist");
        QTest::addColumn<QString>("expected");
        // The text writtenEntry returns ahead of every value element.
        const QString k = QStringLiteral("\n\t<key>k</key>\n\t");
        QTest::newRow("nil") << Value() << false << k + "<null/>";
        // The plist form has no null element, so nil is written as false; colours and file items
        // further down do the same.
        QTest::newRow("nil plist") << Value() << true << k + "<false/>";
        QTest::newRow("integer") << Value::fromInteger(-42) << false << k + "<integer>-42</integer>";
        // Reals drop a leading zero (.5) but keep ".0" on whole numbers (2.0), so the text still
        // reads as a real.
        QTest::newRow("half") << Value::fromReal(0.5) << false << k + "<real>.5</real>";
        QTest::newRow("two") << Value::fromReal(2) << false << k + "<real>2.0</real>";
        QTest::newRow("negative real") << Value::fromReal(-1.25) << false << k + "<real>-1.25</real>";
        QTest::newRow("text") << Value::fromText("a <b> & c") << false
                              << k + "<string>a &lt;b&gt; &amp; c</string>";
        QTest::newRow("true") << Value::fromBoolean(true) << true << k + "<true/>";
        QTest::newRow("false") << Value::fromBoolean(false) << false << k + "<false/>";
        // Colours are upper-case hex of a 24-bit value with red in the high byte: (255,228,94)
        // gives FFE45E.
        QTest::newRow("colour") << Value::fromColor(QColor(255, 228, 94)) << false
                                << k + "<color>#FFE45E</color>";
        // Leading zeros are dropped: blue (0,0,255) is just #FF and black is #0.
        QTest::newRow("blue") << Value::fromColor(QColor(0, 0, 255)) << false << k + "<color>#FF</color>";
        QTest::newRow("black") << Value::fromColor(Qt::black) << false << k + "<color>#0</color>";
        QTest::newRow("colour plist") << Value::fromColor(Qt::red) << true << k + "<false/>";
        QTest::newRow("file plist") << Value::fromFolderItem(platform::FolderItem("/tmp/x")) << true
                                    << k + "<false/>";
        // Single, 64-bit integer and other-object values have no element of their own and are
        // written as null.
        QTest::newRow("single") << Value::fromSingle(1.5f) << false << k + "<null/>";
        QTest::newRow("int64") << Value::fromInt64(1) << false << k + "<null/>";
        QTest::newRow("other object")
            << Value::fromOtherObject(std::make_shared<int>(1)) << false << k + "<null/>";
        // Dates are written as local ISO text with milliseconds and no zone.
        QTest::newRow("date") << Value::fromDate(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 250))) << false
                              << k + "<date>2024-02-29T13:05:07.250</date>";
        // Base64 data goes on its own line between the data tags, indented like the element: "abc"
        // becomes YWJj.
        QTest::newRow("short data") << Value::fromMemoryBlock("abc") << false
                                    << k + "<data>\n\tYWJj\n\t</data>";
    }
    void valueElements()
    {
        QFETCH(Value, value);
        QFETCH(bool, plist);
        QFETCH(QString, expected);
        QCOMPARE(writtenEntry(value, plist), expected);
    }

    // 40 bytes encode to 56 Base64 characters (14 groups of 4). The writer breaks lines after 45
    // characters, giving one line of 45 and one of 11, each indented like the data element.
    void dataLines()
    {
        const QByteArray bytes(40, '\x7f');
        const QString body = writtenEntry(Value::fromMemoryBlock(bytes), false);
        const QString encoded = QString::fromLatin1(bytes.toBase64());
        QCOMPARE(encoded.size(), 56);
        QCOMPARE(body,
                 QStringLiteral("\n\t<key>k</key>\n\t<data>\n\t") + encoded.left(45) + "\n\t" +
                     encoded.mid(45) + "\n\t</data>");
    }

    // Array items sit one tab deeper than the array. Data lines inside a nested dict take that
    // dict's indentation, three tabs here.
    void nestedIndentation()
    {
        const DictionaryRef inner = Dictionary::create();
        inner->setValue(QStringLiteral("d"), Value::fromMemoryBlock("abc"));
        const CollectionRef list = Collection::create();
        list->add(Value::fromInteger(1));
        list->add(Value::fromDictionary(inner));
        QCOMPARE(writtenEntry(Value::fromCollection(list), false),
                 QStringLiteral("\n\t<key>k</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<dict>"
                                "\n\t\t\t<key>d</key>\n\t\t\t<data>\n\t\t\tYWJj\n\t\t\t</data>"
                                "\n\t\t</dict>\n\t</array>"));
    }

    // The writer remembers every container it has already written in this document and writes any
    // later occurrence empty. That is what stops a self-holding dictionary from looping.
    void containerIdentity()
    {
        // A dictionary that holds itself writes the inner occurrence empty.
        DictionaryRef self = Dictionary::create();
        self->setValue(QStringLiteral("a"), Value::fromInteger(1));
        self->setValue(QStringLiteral("me"), Value::fromDictionary(self));
        QCOMPARE(writtenEntry(Value::fromDictionary(self), false),
                 QStringLiteral("\n\t<key>k</key>\n\t<dict>\n\t\t<key>a</key>\n\t\t<integer>1</integer>"
                                "\n\t\t<key>me</key>\n\t\t<dict>\n\t\t</dict>\n\t</dict>"));
        self->remove(QStringLiteral("me"));  // break the cycle

        // The top dictionary itself counts as written.
        DictionaryRef top = Dictionary::create();
        top->setValue(QStringLiteral("me"), Value::fromDictionary(top));
        // The dictionary passed to ExportXMLString is registered before its entries, so its own
        // reappearance under "me" is written empty.
        QVERIFY(ExportXMLString(*top, false).contains(QStringLiteral("<key>me</key>\n\t<dict>\n\t</dict>")));
        top->remove(QStringLiteral("me"));

        // One collection under two keys: items under the first, empty under the second.
        const CollectionRef shared = Collection::create();
        // No cycle is involved here; a container seen anywhere earlier in the document, not only
        // among its ancestors, is written empty.
        shared->add(Value::fromText("x"));
        DictionaryRef dictionary = Dictionary::create();
        dictionary->setValue(QStringLiteral("first"), Value::fromCollection(shared));
        dictionary->setValue(QStringLiteral("second"), Value::fromCollection(shared));
        const QString text = ExportXMLString(*dictionary, false);
        QVERIFY(
            text.contains(QStringLiteral("<key>first</key>\n\t<array>\n\t\t<string>x</string>\n\t</array>")));
        QVERIFY(text.contains(QStringLiteral("<key>second</key>\n\t<array>\n\t</array>")));
    }

    // Runs the round trip once per output form.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("plist");
        QTest::newRow("xmldict") << false;
        QTest::newRow("plist") << true;
    }
    // Writes a dictionary holding every kind the reader knows, reads it back and checks each
    // value. Under plist, nil, colour and file items come back as false, because that is what was
    // written for them.
    void roundTrip()
    {
        QFETCH(bool, plist);
        const QDateTime date(QDate(2023, 12, 31), QTime(23, 59, 58, 7));
        DictionaryRef original = Dictionary::create();
        original->setValue(QStringLiteral("nil"), Value());
        // The smallest 32-bit integer checks that the sign and all digits survive.
        original->setValue(QStringLiteral("int"), Value::fromInteger(std::numeric_limits<qint32>::min()));
        original->setValue(QStringLiteral("real"), Value::fromReal(3.141592653589793));
        original->setValue(QStringLiteral("small"), Value::fromReal(-0.000123));
        original->setValue(QStringLiteral("date"), Value::fromDate(date));
        // Leading and trailing blanks, CR LF, tabs, markup characters and a character outside the
        // Basic Multilingual Plane must all come back unchanged.
        original->setValue(QStringLiteral("text"), Value::fromText("  two\nlines\r\nand \t tabs <&> é€😀  "));
        original->setValue(QStringLiteral("empty"), Value::fromText(QString()));
        original->setValue(QStringLiteral("yes"), Value::fromBoolean(true));
        original->setValue(QStringLiteral("no"), Value::fromBoolean(false));
        original->setValue(QStringLiteral("colour"), Value::fromColor(QColor(1, 2, 3)));
        // 120 bytes including NUL and 0xFF encode to more than one Base64 line, so the reader must
        // join the lines again.
        original->setValue(QStringLiteral("data"),
                           Value::fromMemoryBlock(QByteArray("\0\1\2\xff", 4).repeated(30)));
        original->setValue(QStringLiteral("file"),
                           Value::fromFolderItem(platform::FolderItem("/home/a b/ü.qpxml")));
        // A non-text key; it is read back as the text "7".
        original->setValue(Value::fromInteger(7), Value::fromText("integer key"));
        const CollectionRef list = Collection::create();
        list->add(Value::fromInteger(1));
        list->add(Value::fromText("two"));
        const DictionaryRef nested = Dictionary::create();
        nested->setValue(QStringLiteral("deep"), Value::fromBoolean(true));
        list->add(Value::fromDictionary(nested));
        original->setValue(QStringLiteral("list"), Value::fromCollection(list));

        bool ok = false;
        const DictionaryRef back = loaded(ExportXMLString(*original, plist), &ok);
        QVERIFY(ok);
        // Equal counts plus the loop below show that no entry is lost, added or reordered.
        QCOMPARE(back->count(), original->count());
        for (int i = 0; i < original->count(); ++i)
            QCOMPARE(back->key(i), Value::fromText(original->key(i).toText()));  // keys come back as texts

        const Value falseValue = Value::fromBoolean(false);
        QCOMPARE(back->value(QStringLiteral("nil")), plist ? falseValue : Value());
        QVERIFY(back->hasKey(QStringLiteral("nil")));
        QCOMPARE(back->value(QStringLiteral("int")), Value::fromInteger(std::numeric_limits<qint32>::min()));
        // The kind is checked separately because the value comparison allows rounding, and a real
        // must not come back as an integer.
        QCOMPARE(back->value(QStringLiteral("real")).kind(), ValueKind::Real);
        QVERIFY(qAbs(back->value(QStringLiteral("real")).toReal() - 3.141592653589793) < 1e-15);
        QVERIFY(qAbs(back->value(QStringLiteral("small")).toReal() + 0.000123) < 1e-15);
        QCOMPARE(back->value(QStringLiteral("date")).toDate(), date);
        QCOMPARE(back->value(QStringLiteral("text")), original->value(QStringLiteral("text")));
        QCOMPARE(back->value(QStringLiteral("empty")), Value::fromText(QString()));
        QCOMPARE(back->value(QStringLiteral("yes")), Value::fromBoolean(true));
        QCOMPARE(back->value(QStringLiteral("no")), falseValue);
        QCOMPARE(back->value(QStringLiteral("colour")),
                 plist ? falseValue : Value::fromColor(QColor(1, 2, 3)));
        QCOMPARE(back->value(QStringLiteral("data")), original->value(QStringLiteral("data")));
        QCOMPARE(back->value(QStringLiteral("file")),
                 plist ? falseValue : original->value(QStringLiteral("file")));
        // The integer key 7 is found again under the text "7".
        QCOMPARE(back->value(QStringLiteral("7")), Value::fromText("integer key"));
        // Collection items are numbered from 1 in item().
        const CollectionRef listBack = back->value(QStringLiteral("list")).collection();
        QVERIFY(listBack);
        QCOMPARE(listBack->count(), 3);
        QCOMPARE(listBack->item(1), Value::fromInteger(1));
        QCOMPARE(listBack->item(2), Value::fromText("two"));
        QVERIFY(listBack->item(3).dictionary());
        QCOMPARE(listBack->item(3).dictionary()->value(QStringLiteral("deep")), Value::fromBoolean(true));
    }

    // XML cannot hold U+0000: in a text or a key it alone is left out.
    void aNulCharacterIsLeftOut()
    {
        DictionaryRef original = Dictionary::create();
        // "ke", NUL, "y" must come back as "key", and "a", NUL, "b c" as "ab c"; only the NUL is
        // dropped.
        original->setValue(QString("ke") + QChar(0) + "y", Value::fromText(QString("a") + QChar(0) + "b c"));
        bool ok = false;
        const DictionaryRef back = loaded(ExportXMLString(*original, false), &ok);
        QVERIFY(ok);
        QCOMPARE(back->count(), 1);
        QCOMPARE(back->value(QStringLiteral("key")), Value::fromText("ab c"));
    }

    // The reader parses the same hex form the writer produces, including the short "#0" for black.
    void colourText()
    {
        const DictionaryRef d =
            loaded(xmldict("<key>a</key><color>#FFE45E</color><key>b</key><color>#0</color>"));
        QCOMPARE(d->value(QStringLiteral("a")).toColor(), QColor(255, 228, 94));
        // The kind is checked too, so a colour is not read back as text or as an integer.
        QCOMPARE(d->value(QStringLiteral("a")).kind(), ValueKind::Color);
        QCOMPARE(d->value(QStringLiteral("b")).toColor(), QColor(0, 0, 0));
    }

    // Root names match without regard to case, but a namespace prefix does not match. xmldict
    // accepts versions 1.0, 1.1 and 1.10 or none, and rejects 1.2 and 2. A plist must be version
    // 1.0 or have none, and its first element child must be a dict; comments and text before it
    // are skipped.
    void versions_data()
    {
        QTest::addColumn<QString>("document");
        // Only the two forms' own roots are read: a document of another root
        // is no dictionary.
        QTest::addColumn<bool>("accepted");
        const QString entry = QStringLiteral("<key>k</key><true/>");
        QTest::newRow("1.1") << xmldict(entry) << true;
        QTest::newRow("1.10") << xmldict(entry, "1.10") << true;
        QTest::newRow("1.0") << xmldict(entry, "1.0") << true;
        QTest::newRow("1.2") << xmldict(entry, "1.2") << false;
        QTest::newRow("2") << xmldict(entry, "2") << false;
        QTest::newRow("no version") << QStringLiteral("<xmldict>%1</xmldict>").arg(entry) << true;
        QTest::newRow("XMLDICT") << QStringLiteral("<XMLDICT>%1</XMLDICT>").arg(entry) << true;
        QTest::newRow("other root") << QStringLiteral("<prefs version=\"1.1\">%1</prefs>").arg(entry) << false;
        QTest::newRow("web page") << QStringLiteral("<html><head/><body/>%1</html>").arg(entry) << false;
        QTest::newRow("note file")
            << QStringLiteral("<QuillpadData>%1<QuillpadList/></QuillpadData>").arg(entry) << false;
        QTest::newRow("prefixed xmldict")
            << QStringLiteral("<d:xmldict xmlns:d=\"u\">%1</d:xmldict>").arg(entry) << false;
        QTest::newRow("plist") << QStringLiteral("<plist version=\"1.0\"><dict>%1</dict></plist>").arg(entry)
                               << true;
        QTest::newRow("PLIST") << QStringLiteral("<PLIST><DICT>%1</DICT></PLIST>").arg(entry) << true;
        QTest::newRow("plist text first")
            << QStringLiteral("<plist>\n  <!-- c -->text<dict>%1</dict></plist>").arg(entry) << true;
        QTest::newRow("plist 1.1")
            << QStringLiteral("<plist version=\"1.1\"><dict>%1</dict></plist>").arg(entry) << false;
        QTest::newRow("plist array") << QStringLiteral("<plist><array>%1</array></plist>").arg(entry) << false;
        QTest::newRow("plist empty") << QStringLiteral("<plist version=\"1.0\"> </plist>") << false;
        QTest::newRow("not well-formed") << QStringLiteral("<xmldict><key>k</key><true/>") << false;
        QTest::newRow("not xml") << QStringLiteral("hello") << false;
    }
    // The target already holds "old". An accepted document adds "k" beside it, and a rejected one
    // leaves the dictionary exactly as it was. The text and byte entry points must agree on every
    // row.
    void versions()
    {
        QFETCH(QString, document);
        QFETCH(bool, accepted);
        DictionaryRef dictionary = Dictionary::create();
        dictionary->setValue(QStringLiteral("old"), Value::fromInteger(5));
        QCOMPARE(LoadXML(*dictionary, document), accepted);
        QCOMPARE(LoadXMLBytes(*dictionary, document.toUtf8()), accepted);
        QCOMPARE(dictionary->value(QStringLiteral("old")), Value::fromInteger(5));
        QCOMPARE(dictionary->count(), accepted ? 2 : 1);
        if (accepted)
            QCOMPARE(dictionary->value(QStringLiteral("k")), Value::fromBoolean(true));
    }

    // Entries pair key elements with the next value element. A key followed by another key voids
    // the pair, together with the value that follows. A value with no key, a key with an unknown
    // element, and a trailing key are dropped. A repeated key keeps the later value, and element
    // names match in any case, so only n, c and Up remain.
    void pairing()
    {
        const DictionaryRef d =
            loaded(xmldict("<key>n</key><null/>"
                           "<key>a</key><key>b</key><integer>1</integer>"  // all three dropped
                           "<integer>2</integer>"                          // no key: dropped
                           "<key>u</key><unknown>3</unknown>"              // both dropped
                           "<key>c</key><integer>4</integer>"
                           "<key>c</key><integer>5</integer>"  // later wins
                           "<KEY>Up</KEY><Integer>6</Integer>"
                           "<key>last</key>"));
        QVERIFY(d->hasKey(QStringLiteral("n")));
        QCOMPARE(d->value(QStringLiteral("n")), Value());
        QVERIFY(!d->hasKey(QStringLiteral("a")));
        QVERIFY(!d->hasKey(QStringLiteral("b")));
        QVERIFY(!d->hasKey(QStringLiteral("u")));
        QVERIFY(!d->hasKey(QStringLiteral("last")));
        QCOMPARE(d->value(QStringLiteral("c")), Value::fromInteger(5));
        QCOMPARE(d->value(QStringLiteral("Up")), Value::fromInteger(6));
        QCOMPARE(d->count(), 3);
    }

    // Inside an array, key elements are skipped rather than paired, and unknown elements are
    // dropped, which leaves three items in document order.
    void arrayIgnoresKeys()
    {
        const DictionaryRef d =
            loaded(xmldict("<key>list</key><array><key>x</key><integer>1</integer><key>y</key><key>z</key>"
                           "<string>s</string><unknown/><true/></array>"));
        const CollectionRef list = d->value(QStringLiteral("list")).collection();
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(1), Value::fromInteger(1));
        QCOMPARE(list->item(2), Value::fromText("s"));
        QCOMPARE(list->item(3), Value::fromBoolean(true));
    }

    // A dict element whose key already holds a dictionary is merged into that same object instead
    // of replacing it. Both "w" elements merge in, so existing ends with kept, x and y, a count of
    // 3.
    void dictMerges()
    {
        DictionaryRef d = Dictionary::create();
        const DictionaryRef existing = Dictionary::create();
        existing->setValue(QStringLiteral("kept"), Value::fromInteger(1));
        d->setValue(QStringLiteral("w"), Value::fromDictionary(existing));
        QVERIFY(LoadXML(*d,
                        xmldict("<key>w</key><dict><key>x</key><integer>2</integer></dict>"
                                "<key>w</key><dict><key>y</key><integer>3</integer></dict>")));
        QCOMPARE(d->value(QStringLiteral("w")).dictionary(), existing);
        QCOMPARE(existing->count(), 3);
        QCOMPARE(existing->value(QStringLiteral("kept")), Value::fromInteger(1));
        QCOMPARE(existing->value(QStringLiteral("y")), Value::fromInteger(3));
    }

    // String content is the element's inner source with entities decoded. CDATA markers, comments
    // and child elements stay as literal markup, and blanks are kept. Integers are cut toward zero
    // (2.9 gives 2, -2.9 gives -2), text with no digits gives 0, and values too large clamp to the
    // 32-bit maximum. Line breaks and tabs inside data are ignored. A date that cannot be parsed
    // gives nil. A colour is read as hex with or without '#', and junk gives 0.
    void contents_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<Value>("expected");
        QTest::newRow("blanks kept") << "<string>  a b  </string>" << Value::fromText("  a b  ");
        QTest::newRow("only blanks") << "<string> \t </string>" << Value::fromText(" \t ");
        QTest::newRow("entities") << "<string>&lt;&amp;&#233;</string>" << Value::fromText("<&é");
        QTest::newRow("cdata") << "<string>x<![CDATA[a<b]]></string>" << Value::fromText("x<![CDATA[a<b]]>");
        QTest::newRow("comment") << "<string>a<!--c-->b</string>" << Value::fromText("a<!--c-->b");
        QTest::newRow("element") << "<string>a<i>b</i></string>" << Value::fromText("a<i>b</i>");
        QTest::newRow("empty string") << "<string/>" << Value::fromText(QString());
        QTest::newRow("int 2.9") << "<integer>2.9</integer>" << Value::fromInteger(2);
        QTest::newRow("int -2.9") << "<integer>-2.9</integer>" << Value::fromInteger(-2);
        QTest::newRow("int none") << "<integer>abc</integer>" << Value::fromInteger(0);
        QTest::newRow("int huge") << "<integer>99999999999</integer>"
                                  << Value::fromInteger(std::numeric_limits<qint32>::max());
        QTest::newRow("real") << "<real>-.5</real>" << Value::fromReal(-0.5);
        QTest::newRow("data lines") << "<data>\n\t\tYW\n\t\tJj\n\t</data>" << Value::fromMemoryBlock("abc");
        QTest::newRow("bad date") << "<date>yesterday</date>" << Value();
        QTest::newRow("colour no hash") << "<color>FF</color>" << Value::fromRgb24(0xFF);
        QTest::newRow("colour junk") << "<color>#zz</color>" << Value::fromRgb24(0);
    }
    // Each element is wrapped under key "k". Even the bad date must still produce the key, with a
    // nil value.
    void contents()
    {
        QFETCH(QString, element);
        QFETCH(Value, expected);
        bool ok = false;
        const DictionaryRef d = loaded(xmldict("<key>k</key>" + element), &ok);
        QVERIFY(ok);
        QVERIFY(d->hasKey(QStringLiteral("k")));
        QCOMPARE(d->value(QStringLiteral("k")), expected);
    }

    // 100000 levels, each a key "c" holding a dict, with the leaf at the bottom.
    void deepNesting()
    {
        // Deeply nested containers are read and released without exhausting
        // the stack.
        constexpr int depth = 100000;
        QString text = QStringLiteral("<xmldict>");
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("<key>c</key><dict>");
        text += QStringLiteral("<key>leaf</key><integer>42</integer>");
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("</dict>");
        text += QStringLiteral("</xmldict>");

        DictionaryRef back = Dictionary::create();
        QVERIFY(LoadXML(*back, text));
        DictionaryRef walk = back;
        int levels = 0;
        // Walks down while "c" still holds a dictionary. The loop ends at the leaf dictionary, so
        // levels counts the nested dicts.
        while (const DictionaryRef next = walk->value(QStringLiteral("c")).dictionary()) {
            walk = next;
            ++levels;
        }
        QCOMPARE(levels, depth);
        QCOMPARE(walk->value(QStringLiteral("leaf")), Value::fromInteger(42));
        // Drops the walker's reference to the deepest dictionary, so the removal below frees the
        // whole chain from the top.
        walk.reset();
        QVERIFY(back->remove(QStringLiteral("c")));  // the whole chain goes with its last reference
        QCOMPARE(back->count(), 0);

        // The same check for collections built in code rather than read. Resetting inner first
        // leaves the top reference as the last owner, so list.reset() frees all 100000 levels in
        // one release.
        CollectionRef list = Collection::create();
        CollectionRef inner = list;
        for (int i = 0; i < depth; ++i) {
            CollectionRef next = Collection::create();
            inner->add(Value::fromCollection(next));
            inner = next;
        }
        inner.reset();
        list.reset();
    }

    // Below kMaxIndentLevel, every line keeps the indentation of that deepest indented level. If
    // indentation kept growing, 5000 levels would need about 12.5 million tabs for the open tags
    // alone (1+2+...+5000), far above the bound of 500000 characters checked below.
    void indentationStopsGrowingAtTheDeepestIndentedLevel()
    {
        // Nested deeper than the bound, with Base64 lines (whose indentation is
        // part of their content) at the bottom.
        constexpr int depth = 5000;
        DictionaryRef top = Dictionary::create();
        DictionaryRef current = top;
        for (int i = 0; i < depth; ++i) {
            DictionaryRef child = Dictionary::create();
            current->setValue(QStringLiteral("c"), Value::fromDictionary(child));
            current = child;
        }
        // 100 bytes give several Base64 lines at the capped indentation, which the reader must
        // still join into the same bytes.
        const QByteArray bytes(100, 'b');
        current->setValue(QStringLiteral("leaf"), Value::fromMemoryBlock(bytes));
        current.reset();

        const QString text = ExportXMLString(*top, false);
        // Some line starts with exactly the maximum number of tabs followed by a tag, and none has
        // one tab more.
        const QString widest = u'\n' + QString(kMaxIndentLevel, u'\t') + u'<';
        QVERIFY(text.contains(widest));
        QVERIFY(!text.contains(u'\n' + QString(kMaxIndentLevel + 1, u'\t')));
        QVERIFY2(text.size() < depth * 100, qPrintable(QString::number(text.size())));  // linear in the depth

        DictionaryRef back = Dictionary::create();
        // Reading the capped text back must still give all 5000 levels and the leaf.
        QVERIFY(LoadXML(*back, text));
        DictionaryRef walk = back;
        for (int i = 0; i < depth; ++i) {
            walk = walk->value(QStringLiteral("c")).dictionary();
            QVERIFY(walk);
        }
        QCOMPARE(walk->value(QStringLiteral("leaf")), Value::fromMemoryBlock(bytes));
    }

    // Alternates dictionaries and collections over 2000 levels, so the writer's walk has to handle
    // both container kinds at depth. Each collection holds its child dictionary as item 1.
    void deepWriting()
    {
        // The writer walks nested containers without recursion as well.
        constexpr int depth = 2000;
        DictionaryRef top = Dictionary::create();
        DictionaryRef current = top;
        for (int i = 0; i < depth; ++i) {
            CollectionRef list = Collection::create();
            DictionaryRef child = Dictionary::create();
            list->add(Value::fromDictionary(child));
            current->setValue(QStringLiteral("c"), Value::fromCollection(list));
            current = child;
        }
        current->setValue(QStringLiteral("leaf"), Value::fromInteger(42));
        current.reset();
        DictionaryRef back = Dictionary::create();
        QVERIFY(LoadXML(*back, ExportXMLString(*top, false)));
        DictionaryRef walk = back;
        for (int i = 0; i < depth; ++i) {
            const CollectionRef list = walk->value(QStringLiteral("c")).collection();
            QVERIFY(list);
            walk = list->item(1).dictionary();
            QVERIFY(walk);
        }
        QCOMPARE(walk->value(QStringLiteral("leaf")), Value::fromInteger(42));
    }

    // Saves to a folder under the test's home, reads the raw bytes back, and then checks that
    // failed writes are reported.
    void files()
    {
        const platform::FolderItem folder(QDir::homePath() + QStringLiteral("/dict"));
        QVERIFY(folder.createFolder());
        const platform::FolderItem file = folder.child(QStringLiteral("d.qppref"));
        DictionaryRef d = Dictionary::create();
        d->setValue(QStringLiteral("a"), Value::fromText("é"));
        QVERIFY(SaveXML(*d, file, false));
        // The byte read is capped by the test environment's limit.
        const QByteArray bytes = *file.readAll(qptest::kReadLimit);
        QVERIFY(bytes.startsWith("<?xml"));  // UTF-8 without a byte-order mark
        // "é" must be stored as the two UTF-8 bytes C3 A9, not as a character reference.
        QVERIFY(bytes.contains("<string>\xc3\xa9</string>"));

        DictionaryRef back = Dictionary::create();
        QVERIFY(LoadXMLBytes(*back, bytes));
        QCOMPARE(back->value(QStringLiteral("a")), Value::fromText("é"));
        // A dictionary is read from bytes its reader read with a size limit
        // of its own (the preference file's): none is read from a file.
        QVERIFY(!ReadsAFile<platform::FolderItem>);

        // A write that cannot happen gives false and leaves the old file alone.
        QString error;
        // A missing parent folder must fail and fill the error text.
        QVERIFY(!SaveXML(*d, folder.child(QStringLiteral("no-such-folder/x.qppref")), false, &error));
        QVERIFY(!error.isEmpty());
        // With write permission removed from the folder, replacing the file there is expected to
        // fail.
        QFile::setPermissions(folder.absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        d->setValue(QStringLiteral("a"), Value::fromText("changed"));
        const bool written = SaveXML(*d, file, false);
        // Permissions are restored before any check, because a failing QVERIFY returns at once and
        // would otherwise leave the folder unwritable.
        QFile::setPermissions(folder.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (::geteuid() != 0) {  // root writes anywhere
            QVERIFY(!written);
            // A failed save must leave the earlier bytes, "é" rather than "changed", in place.
            QCOMPARE(*file.readAll(qptest::kReadLimit), bytes);
        }
    }

    // Every row breaks XML well-formedness and must be rejected, even when a usable entry comes
    // before the fault.
    void notWellFormed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray entry = "<key>a</key><integer>1</integer>";
        QTest::newRow("second root") << "<xmldict>" + entry + "</xmldict><xmldict/>";
        QTest::newRow("text after the root") << "<xmldict>" + entry + "</xmldict>\nmore";
        QTest::newRow("text before the root") << "more<xmldict>" + entry + "</xmldict>";
        QTest::newRow("undefined entity")
            << QByteArray("<xmldict><key>a</key><string>&bogus;</string></xmldict>");
        QTest::newRow("attribute twice")
            << QByteArray("<xmldict version=\"1.1\" version=\"1.0\"><key>a</key><true/></xmldict>");
        QTest::newRow("attribute twice, UTF-16")
            << QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(
                   QStringLiteral("<xmldict><key>a</key><dict x='1' x='1'/></xmldict>")));
        // Markup in the document type that a walk of the bytes took for a
        // quoted text, and the declaration's own attributes.
        QTest::newRow("attribute twice after an IGNORE section")
            << QByteArray("<!DOCTYPE xmldict [<![IGNORE[ ' ]]>]><xmldict a='1' a='2'/>");
        QTest::newRow("attribute twice after an entity of one quote")
            << QByteArray("<!DOCTYPE xmldict [[<!ENTITY e \"'\">]><xmldict a='1' a='2'/>");
        QTest::newRow("version twice in the declaration")
            << QByteArray("<?xml version=\"1.0\" version=\"1.0\"?><xmldict/>");
        // The explicit length keeps the embedded NUL byte, where a plain C string would end.
        QTest::newRow("NUL") << QByteArray("<xmldict><key>a</key>\0<true/></xmldict>", 37);
        QTest::newRow("undefined entity, UTF-16")
            << QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(
                   QStringLiteral("<xmldict><key>a&bogus;</key><true/></xmldict>")));
        // UTF-16 and UTF-32 that are no whole text: read anyway, the value
        // would hold a "?" once written again.
        const QString text = QStringLiteral("<xmldict><key>a</key><string>#</string></xmldict>");
        const QByteArray wide =
            QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text);
        // Swaps the UTF-16LE code unit of '#' for a lone surrogate.
        QTest::newRow("lone surrogate, UTF-16") << QByteArray(wide).replace(QByteArray("#\0", 2), "\x3D\xD8");
        // One extra byte leaves the UTF-16 input with an odd length.
        QTest::newRow("odd byte at the end, UTF-16") << wide + '\n';
        // Swaps the UTF-32BE '#' for a value past U+10FFFF, as the row name says.
        QTest::newRow("value past U+10FFFF, UTF-32")
            << QByteArray(QStringEncoder(QStringConverter::Utf32BE)(text))
                   .replace(QByteArray("\0\0\0#", 4), QByteArray("\0\x11\0\0", 4));
    }
    // A rejected document changes nothing: in the "second root" row, a=1 is read before the fault,
    // yet only "kept" remains. The rows are also passed as UTF-8-decoded text, and that must be
    // rejected too.
    void notWellFormed()
    {
        QFETCH(QByteArray, bytes);
        DictionaryRef d = Dictionary::create();
        d->setValue(QStringLiteral("kept"), Value::fromInteger(7));
        QVERIFY(!LoadXMLBytes(*d, bytes));
        QVERIFY(!LoadXML(*d, QString::fromUtf8(bytes)));
        QCOMPARE(d->count(), 1);
        QCOMPARE(d->value(QStringLiteral("kept")), Value::fromInteger(7));
    }

    // The same document in several byte forms; each must give "é&" under key "a".
    void otherEncodingsAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("<xmldict><key>a</key><string>\u00e9&amp;</string></xmldict>");
        QTest::newRow("UTF-16 with byte order mark")
            << QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text));
        // No byte order mark here, so the reader has to work out the byte order from the content.
        QTest::newRow("UTF-16 big-endian without mark")
            << QByteArray(QStringEncoder(QStringConverter::Utf16BE)(text));
        QTest::newRow("UTF-8 with byte order mark")
            << QByteArray(QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::WriteBom)(text));
        // Here é is the single byte 0xE9, which decodes correctly only because of the declared
        // encoding.
        QTest::newRow("declared Latin-1")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + text.toLatin1();
    }
    void otherEncodingsAreRead()
    {
        QFETCH(QByteArray, bytes);
        DictionaryRef d = Dictionary::create();
        QVERIFY(LoadXMLBytes(*d, bytes));
        QCOMPARE(d->value(QStringLiteral("a")), Value::fromText(QStringLiteral("\u00e9&")));
    }

    // The Storage* functions take either a dictionary or a collection value. StorageKey and
    // StorageValue index from 0, unlike item().
    void storageOperations()
    {
        const DictionaryRef d = Dictionary::create();
        const CollectionRef c = Collection::create();
        const Value dv = Value::fromDictionary(d);
        const Value cv = Value::fromCollection(c);
        // A nil key is ignored for a dictionary, so the count stays 0.
        StoreValue(Value(), Value::fromInteger(1), dv);  // nil key: nothing
        QCOMPARE(StorageCount(dv), 0);
        StoreValue(Value::fromText("k"), Value::fromInteger(1), dv);
        // For a collection the key is ignored and the value appended, so both this call and the
        // next add an item, giving a count of 2.
        StoreValue(Value::fromText("k"), Value::fromInteger(2), cv);
        StoreValue(Value(), Value::fromInteger(3), cv);
        QCOMPARE(StorageCount(dv), 1);
        QCOMPARE(StorageCount(cv), 2);
        // A value that is neither container kind counts as empty.
        QCOMPARE(StorageCount(Value::fromInteger(1)), 0);
        QCOMPARE(StorageKey(dv, 0), Value::fromText("k"));
        QCOMPARE(StorageKey(cv, 0), Value());
        QCOMPARE(StorageValue(cv, 1), Value::fromInteger(3));
        QCOMPARE(StorageByKey(dv, Value::fromText("k")), Value::fromInteger(1));
        // Lookup by key is case-sensitive: "K" does not find "k" and gives nil, as does lookup by
        // key in a collection.
        QCOMPARE(StorageByKey(dv, Value::fromText("K")), Value());
        QCOMPARE(StorageByKey(cv, Value::fromText("k")), Value());
    }
};

QP_TEST_MAIN(TestXmlDict)
#include "tst_xmldict.moc"
