/*
 * Data-driven checks of the platform text helpers: Val reads the leading number of a string,
 * ValInt32 and ToInt32 clamp to a 32-bit int, NthField and CountFields split on a separator,
 * Format renders a value through a digit pattern, and ReplaceLineEndings, Hex, the Base64 pair and
 * SameText cover line endings, hexadecimal, wrapped Base64 and case-insensitive comparison. Each
 * row states one input and the exact result expected, so a row is the quickest record of an edge
 * case.
 */
#include "TestEnvironment.h"
#include "platform/Text.h"

using namespace platform;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // Val reads only the number at the start, after leading blanks, and stops at the first
        // character that cannot continue it; an empty string or one with no leading number gives
        // 0.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("plain") << "42" << 42.0;
        QTest::newRow("leading blanks") << "  17abc" << 17.0;
        QTest::newRow("negative real") << "-3.25xyz" << -3.25;
        QTest::newRow("exponent") << "1.5e3" << 1500.0;
        // An "e" with no digits after it is not part of the number, so "2e" reads as 2.
        QTest::newRow("dangling exponent") << "2e" << 2.0;
        QTest::newRow("no number") << "abc12" << 0.0;
        // An "&h" prefix switches to hexadecimal: FF is 255.
        QTest::newRow("hex") << "&hFF" << 255.0;
        QTest::newRow("sign only") << "-" << 0.0;
        QTest::newRow("point only") << "." << 0.0;
        QTest::newRow("no integer part") << "-.5" << -0.5;
        QTest::newRow("plus sign") << "+5" << 5.0;
        // Parsing stops at a second point, so "12.9.1" reads as 12.9; a comma ends it the same
        // way.
        QTest::newRow("second point ends it") << "12.9.1" << 12.9;
        QTest::newRow("comma ends it") << "255,228,94" << 255.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(Val(text), expected);
    }

    void int32Saturates()
    {
        // Values beyond the qint32 range clamp to its limits instead of wrapping, NaN becomes 0,
        // and 12.9 gives 12, so the fraction is dropped rather than rounded.
        QCOMPARE(ValInt32(u"99999999999"), std::numeric_limits<qint32>::max());
        QCOMPARE(ValInt32(u"-99999999999"), std::numeric_limits<qint32>::min());
        QCOMPARE(ToInt32(std::nan("")), 0);
        QCOMPARE(ValInt32(u"12.9"), 12);
    }

    void nthField()
    {
        // Fields are counted from 1; the empty field between two adjacent separators still counts,
        // so "c" is field 4 and CountFields gives 4.
        QCOMPARE(NthField(QStringLiteral("a,b,,c"), QStringLiteral(","), 2), QStringLiteral("b"));
        QCOMPARE(NthField(QStringLiteral("a,b,,c"), QStringLiteral(","), 3), QString());
        QCOMPARE(NthField(QStringLiteral("a,b,,c"), QStringLiteral(","), 4), QStringLiteral("c"));
        // Index 0 or an index past the last field gives an empty string.
        QCOMPARE(NthField(QStringLiteral("a,b"), QStringLiteral(","), 5), QString());
        // The separator "x" splits at "X", so separators match without regard to case.
        QCOMPARE(NthField(QStringLiteral("oneXtwo"), QStringLiteral("x"), 2), QStringLiteral("two"));
        QCOMPARE(NthField(QStringLiteral("a,b"), QStringLiteral(","), 0), QString());
        // With no separator present, the whole string is field 1.
        QCOMPARE(NthField(QStringLiteral("no separator"), QStringLiteral("."), 1),
                 QStringLiteral("no separator"));
        // Only the text up to the first "." forms field 1, so "Plan 1.2" gives "Plan 1".
        QCOMPARE(NthField(QStringLiteral("Plan 1.2"), QStringLiteral("."), 1), QStringLiteral("Plan 1"));
        // A separator may be longer than one character.
        QCOMPARE(NthField(QStringLiteral("a::b::c"), QStringLiteral("::"), 3), QStringLiteral("c"));
        QCOMPARE(CountFields(QStringLiteral("a,b,,c"), QStringLiteral(",")), 4);
    }

    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // Zeros in the pattern force digits: 7 with "000" pads to "007"; wider values are never
        // cut.
        QTest::newRow("pad") << 7.0 << "000"
                             << "007";
        QTest::newRow("no pad needed") << 1234.0 << "000"
                                       << "1234";
        // In "-#.0##############" the "#" before the point leaves a zero integer part empty
        // (".5"), the "0" after it forces one decimal ("3.0") and the "#"s allow up to fifteen
        // decimals with trailing zeros dropped.
        QTest::newRow("real") << 0.5 << "-#.0##############"
                              << ".5";
        QTest::newRow("real whole") << 3.0 << "-#.0##############"
                                    << "3.0";
        QTest::newRow("real negative") << -2.25 << "-#.0##############"
                                       << "-2.25";
        QTest::newRow("real zero") << 0.0 << "-#.0##############"
                                   << ".0";
        // One third is rounded at the fifteenth decimal, giving fifteen threes.
        QTest::newRow("real rounded at the fifteenth decimal") << 1.0 / 3 << "-#.0##############"
                                                               << ".333333333333333";
        // 0.1 + 0.2 is 0.30000000000000004; rounding to fifteen decimals leaves .300000000000000,
        // and the trailing zeros go, giving ".3".
        QTest::newRow("real rounding drops trailing zeros") << 0.1 + 0.2 << "-#.0##############"
                                                            << ".3";
        // Rounding to fifteen decimals carries into the integer part, so 0.9999999999999999
        // becomes "1.0".
        QTest::newRow("real rounds up into the integer part") << 0.9999999999999999 << "-#.0##############"
                                                              << "1.0";
        // A negative value that rounds to zero shows no minus sign.
        QTest::newRow("real tiny negative is zero") << -1e-20 << "-#.0##############"
                                                    << ".0";
        // No thousands separators are inserted.
        QTest::newRow("real no grouping") << 1234567.5 << "-#.0##############"
                                          << "1234567.5";
        QTest::newRow("pad zero") << 0.0 << "000"
                                  << "000";
    }
    void format()
    {
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(Format(value, pattern), expected);
    }

    void lineEndings()
    {
        // Each of CRLF, a lone CR and a lone LF becomes one "\n" by default.
        QCOMPARE(ReplaceLineEndings(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
        // "\r\r\n" is a lone CR followed by a CRLF, so it yields two replacements, "||".
        QCOMPARE(ReplaceLineEndings(QStringLiteral("\r\r\n"), QStringLiteral("|")), QStringLiteral("||"));
    }

    void hexAndBase64()
    {
        QCOMPARE(Hex(255), QStringLiteral("FF"));
        // Negative values are shown as their 32-bit two's complement: -1 gives eight Fs.
        QCOMPARE(Hex(-1), QStringLiteral("FFFFFFFF"));
        const QByteArray data(100, 'x');
        // 100 bytes encode to 136 characters, more than the 76-character line width, so the output
        // must wrap.
        const QByteArray wrapped = EncodeBase64(data, 76);
        QVERIFY(wrapped.contains('\n'));
        for (const QByteArray& line : wrapped.split('\n'))
            QVERIFY(line.size() <= 76);
        QCOMPARE(DecodeBase64(wrapped), data);
        QByteArray withTabs = EncodeBase64(data, 45);
        // Decoding skips CR, LF and tab characters wherever they fall.
        withTabs.replace('\n', "\r\n\t\t");
        QCOMPARE(DecodeBase64(withTabs), data);
        // A width of 0 means no wrapping at all.
        QCOMPARE(EncodeBase64("abc", 0), QByteArray("YWJj"));
    }

    void sameText()
    {
        QVERIFY(SameText(u"ColorWindow", u"colorwindow"));
        QVERIFY(!SameText(u"ColorWindow", u"colorwindows"));
        // Case folding also covers non-ASCII letters such as Ä.
        QVERIFY(SameText(u"Ärger", u"ärger"));
    }
};

QP_TEST_MAIN(TestText)
#include "tst_text.moc"
