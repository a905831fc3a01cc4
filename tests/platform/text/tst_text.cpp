/*
 * Unit tests for the text helpers, each a Qt Test slot. Most are data-driven: a `_data` slot fills
 * a table of named rows, and its partner slot fetches one row at a time by column name and checks
 * the helper against it. The rows cover edge cases: control characters shown as codes, a number
 * read from the start of a text, 32-bit saturation, fields split on a separator, number patterns,
 * line endings, hex and Base64, shortening counted in UTF-16 units, and sizes worded for messages.
 * Every name and type passed to QFETCH or QTEST must match a column added in the matching `_data`
 * slot, or the test fails at run time.
 */
#include "TestEnvironment.h"
#include "platform/text/Text.h"

using namespace platform;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void controlCharactersAreShownAsCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Non-ASCII letters, spaces and slashes pass through unchanged; only control characters
        // are turned into codes.
        QTest::newRow("plain") << QStringLiteral("/home/a b/\u00e9t\u00e9.qpxml") << QStringLiteral("/home/a b/\u00e9t\u00e9.qpxml");
        // Each control character becomes a backslash, x and two lowercase hex digits: a newline
        // (0x0a) gives "\x0a", so "a\nb" shows as "a\x0ab".
        QTest::newRow("line breaks and tab") << QStringLiteral("a\nb\rc\td") << QStringLiteral("a\\x0ab\\x0dc\\x09d");
        // Only the escape character itself is coded; the printable "[0m" after it stays as it is.
        QTest::newRow("NUL and escape") << QString(QChar(0)) + QStringLiteral("\x1b[0m")
                                        << QStringLiteral("\\x00\\x1b[0m");
        // DEL and the C1 range 0x80 to 0x9f are coded too, while the no-break space 0xa0, just
        // above that range, is kept.
        QTest::newRow("DEL and C1") << QStringLiteral("\u007f\u0085\u009f\u00a0")
                                    << QStringLiteral("\\x7f\\x85\\x9f\u00a0");
    }
    void controlCharactersAreShownAsCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(platform::ShownOnOneLine(text), shown);
    }

    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // Val reads the number at the start of the text and ignores the rest; with no number
        // there, the empty text included, it gives 0.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("plain") << "42" << 42.0;
        // Leading blanks are skipped, and the read stops at the first letter: "  17abc" gives 17.
        QTest::newRow("leading blanks") << "  17abc" << 17.0;
        QTest::newRow("negative real") << "-3.25xyz" << -3.25;
        QTest::newRow("exponent") << "1.5e3" << 1500.0;
        // An exponent marker with no digits after it is dropped instead of spoiling the read: "2e"
        // gives 2.
        QTest::newRow("dangling exponent") << "2e" << 2.0;
        QTest::newRow("no number") << "abc12" << 0.0;
        // The "&h" prefix reads hexadecimal: FF is 15*16+15 = 255.
        QTest::newRow("hex") << "&hFF" << 255.0;
        QTest::newRow("sign only") << "-" << 0.0;
        QTest::newRow("point only") << "." << 0.0;
        // The integer part may be missing, so "-.5" is -0.5, but a lone sign or point reads as 0.
        QTest::newRow("no integer part") << "-.5" << -0.5;
        QTest::newRow("plus sign") << "+5" << 5.0;
        // A second point ends the number like any other non-digit, giving 12.9; a comma likewise
        // stops "255,228,94" at 255.
        QTest::newRow("second point ends it") << "12.9.1" << 12.9;
        QTest::newRow("comma ends it") << "255,228,94" << 255.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // Qt's QCOMPARE compares doubles fuzzily, so results such as -3.25 or 1500 match without
        // bit-for-bit equality.
        QCOMPARE(Val(text), expected);
    }

    void int32Saturates()
    {
        // Out-of-range values are clamped, not wrapped: eleven nines give 2147483647, and their
        // negative gives -2147483648.
        QCOMPARE(ValInt32(u"99999999999"), std::numeric_limits<qint32>::max());
        QCOMPARE(ValInt32(u"-99999999999"), std::numeric_limits<qint32>::min());
        // NaN converts to 0 rather than to a bound.
        QCOMPARE(ToInt32(std::nan("")), 0);
        // A fraction is cut toward zero: 12.9 gives 12, not 13.
        QCOMPARE(ValInt32(u"12.9"), 12);
    }

    void nthField()
    {
        // Fields count from 1, and the empty field between two commas is a field in its own right,
        // so "a,b,,c" has 4.
        QCOMPARE(NthField(QStringLiteral("a,b,,c"), QStringLiteral(","), 2), QStringLiteral("b"));
        QCOMPARE(NthField(QStringLiteral("a,b,,c"), QStringLiteral(","), 3), QString());
        QCOMPARE(NthField(QStringLiteral("a,b,,c"), QStringLiteral(","), 4), QStringLiteral("c"));
        // A field past the last one, or field 0, gives an empty string.
        QCOMPARE(NthField(QStringLiteral("a,b"), QStringLiteral(","), 5), QString());
        // The separator matches regardless of case: "x" splits at "X".
        QCOMPARE(NthField(QStringLiteral("oneXtwo"), QStringLiteral("x"), 2), QStringLiteral("two"));
        QCOMPARE(NthField(QStringLiteral("a,b"), QStringLiteral(","), 0), QString());
        QCOMPARE(NthField(QStringLiteral("no separator"), QStringLiteral("."), 1),
                 QStringLiteral("no separator"));
        // The text is cut only at the separator and nothing is trimmed, so "Plan 1.2" gives "Plan
        // 1"; a separator of several characters, such as "::", is matched whole.
        QCOMPARE(NthField(QStringLiteral("Plan 1.2"), QStringLiteral("."), 1), QStringLiteral("Plan 1"));
        QCOMPARE(NthField(QStringLiteral("a::b::c"), QStringLiteral("::"), 3), QStringLiteral("c"));
        QCOMPARE(CountFields(QStringLiteral("a,b,,c"), QStringLiteral(",")), 4);
    }

    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // A "0" in the pattern is a digit always shown, so 7 pads to "007"; a longer number is not
        // cut.
        QTest::newRow("pad") << 7.0 << "000"
                             << "007";
        QTest::newRow("no pad needed") << 1234.0 << "000"
                                       << "1234";
        // In this pattern, the "#" before the point drops a leading zero (0.5 gives ".5"), the "0"
        // after it forces one decimal (3 gives "3.0"), and fourteen more "#" allow up to fifteen
        // decimals in all.
        QTest::newRow("real") << 0.5 << "-#.0##############"
                              << ".5";
        QTest::newRow("real whole") << 3.0 << "-#.0##############"
                                    << "3.0";
        QTest::newRow("real negative") << -2.25 << "-#.0##############"
                                       << "-2.25";
        QTest::newRow("real zero") << 0.0 << "-#.0##############"
                                   << ".0";
        QTest::newRow("real rounded at the fifteenth decimal") << 1.0 / 3 << "-#.0##############"
                                                               << ".333333333333333";
        // 0.1+0.2 is slightly above 0.3; rounded at the fifteenth decimal it becomes
        // .300000000000000, and the optional zeros drop, leaving ".3".
        QTest::newRow("real rounding drops trailing zeros") << 0.1 + 0.2 << "-#.0##############"
                                                            << ".3";
        // Rounding carries past the point into the integer part, giving "1.0".
        QTest::newRow("real rounds up into the integer part") << 0.9999999999999999 << "-#.0##############"
                                                              << "1.0";
        // -1e-20 rounds to zero and its sign is dropped: ".0", not "-.0".
        QTest::newRow("real tiny negative is zero") << -1e-20 << "-#.0##############"
                                                    << ".0";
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
        // A CRLF pair is one line ending, as are a lone CR and a lone LF; the default replacement
        // is "\n".
        QCOMPARE(ReplaceLineEndings(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
        // "\r\r\n" is a lone CR followed by a CRLF, so it holds two endings and gives "||".
        QCOMPARE(ReplaceLineEndings(QStringLiteral("\r\r\n"), QStringLiteral("|")), QStringLiteral("||"));
    }

    void hexAndBase64()
    {
        QCOMPARE(Hex(255), QStringLiteral("FF"));
        // The value is shown as an unsigned 32-bit number in uppercase, so -1 gives eight F's.
        QCOMPARE(Hex(-1), QStringLiteral("FFFFFFFF"));
        const QByteArray data(100, 'x');
        // 100 bytes make 34 groups of 4 Base64 characters (136 in all), more than the 76-character
        // line limit, so the output must wrap.
        const QByteArray wrapped = EncodeBase64(data, 76);
        QVERIFY(wrapped.contains('\n'));
        for (const QByteArray& line : wrapped.split('\n'))
            QVERIFY(line.size() <= 76);
        QCOMPARE(DecodeBase64(wrapped), data);
        QByteArray withTabs = EncodeBase64(data, 45);
        // Decoding skips the CR, LF and tab characters put between lines.
        withTabs.replace('\n', "\r\n\t\t");
        QCOMPARE(DecodeBase64(withTabs), data);
        // A line limit of 0 means no wrapping.
        QCOMPARE(EncodeBase64("abc", 0), QByteArray("YWJj"));
    }

    // A long text is shown cut short at its end, or in its middle, never
    // longer than asked, marked with "…", never splitting a character
    // written as two UTF-16 units; a text that fits stays as it is.
    void shortened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QString>("atEnd");
        QTest::addColumn<QString>("inMiddle");
        // U+1F600 lies outside the Basic Multilingual Plane, so it takes two UTF-16 units; every
        // limit here counts units.
        const QString face = QString::fromUcs4(U"\U0001F600", 1);
        const auto faces = [&](int n) { return face.repeated(n); };
        QTest::newRow("empty") << QString() << 5 << QString() << QString();
        QTest::newRow("short") << QStringLiteral("Buy milk") << 10 << QStringLiteral("Buy milk")
                               << QStringLiteral("Buy milk");
        QTest::newRow("exactly the longest")
            << QStringLiteral("abcde") << 5 << QStringLiteral("abcde") << QStringLiteral("abcde");
        // The "…" takes one of the 5 units; the end cut keeps 4, and the middle cut splits those 4
        // into 2 at the head and 2 at the tail.
        QTest::newRow("one over") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd…")
                                  << QStringLiteral("ab…ef");
        QTest::newRow("line break kept")
            << QStringLiteral("a\nbcdefgh") << 5 << QStringLiteral("a\nbc…") << QStringLiteral("a\n…gh");
        // 20 units: a cut after 7 would leave half a character at either side.
        QTest::newRow("pairs") << faces(10) << 8 << faces(3) + QStringLiteral("…")
                               << faces(2) + QStringLiteral("…") + faces(1);
        // 6 units remain for the text: the end cut keeps 3 whole faces, while 3+3 in the middle
        // would halve a face on each side, so each side backs off to one face, 5 units in all.
        QTest::newRow("pairs at both cuts")
            << faces(10) << 7 << faces(3) + QStringLiteral("…") << face + QStringLiteral("…") + face;
        // Cutting after 4 units would halve the face, so the end cut stops at "abc".
        QTest::newRow("pair at the head's cut") << QStringLiteral("abc") + face + QStringLiteral("defgh") << 5
                                                << QStringLiteral("abc…") << QStringLiteral("ab…gh");
        // An odd count of 5 units splits 3 to the head and 2 to the tail; the tail's 2 would start
        // inside the face, so only "h" is kept.
        QTest::newRow("pair at the tail's cut") << QStringLiteral("abcdefg") + face + QStringLiteral("h") << 6
                                                << QStringLiteral("abcde…") << QStringLiteral("abc…h");
    }

    void shortened()
    {
        QFETCH(QString, text);
        QFETCH(int, longest);
        QFETCH(QString, atEnd);
        QFETCH(QString, inMiddle);
        QCOMPARE(ShortenedAtEnd(text, longest), atEnd);
        QCOMPARE(ShortenedInMiddle(text, longest), inMiddle);
        // Beyond the exact expectations, each result is checked to stay within the limit in UTF-16
        // units.
        QVERIFY(ShortenedAtEnd(text, longest).size() <= longest);
        QVERIFY(ShortenedInMiddle(text, longest).size() <= longest);
    }

    // By default a text is cut to a bound that costs little to lay out and
    // still fills the widest screen; a text of any length gives the same.
    void shortenedToTheShownBound()
    {
        const QString face = QString::fromUcs4(U"\U0001F600", 1);
        for (const QString& text : {QString(kLongestShownLine + 1, QLatin1Char('x')),
                                    QString(3'000'000, QLatin1Char('x')), face.repeated(100'000)}) {
            const QString shown = ShortenedAtEnd(text);
            QVERIFY(shown.size() <= kLongestShownLine);
            // The bound is missed by at most 2 units: one for "…" and one for a pair left whole.
            QVERIFY(shown.size() >= kLongestShownLine - 2);
            QVERIFY(shown.endsWith(QChar(0x2026)));
            // Without the "…", the shown text must be the start of the original.
            QVERIFY(text.startsWith(shown.chopped(1)));
            // The cut never leaves a lone surrogate, even in a text made only of pairs.
            QVERIFY(shown.isValidUtf16());
        }
        const QString fits(kLongestShownLine, QLatin1Char('x'));
        QCOMPARE(ShortenedAtEnd(fits), fits);
    }

    // Sizes in the messages of files refused for their size.
    void byteSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Under 1024 the size is in bytes. A whole number of a unit shows no decimal; otherwise it
        // shows one, so 3 GiB + 200 MiB (3.195 GiB) gives "3.2 GiB".
        QTest::newRow("bytes") << qint64(512) << "512 bytes";
        QTest::newRow("a whole number of KiB") << qint64(2048) << "2 KiB";
        QTest::newRow("a limit") << (qint64(64) << 20) << "64 MiB";
        QTest::newRow("one decimal") << (qint64(3) << 30) + (qint64(200) << 20) << "3.2 GiB";
        // One byte over 3 GiB is not whole, so the decimal stays: "3.0 GiB".
        QTest::newRow("just over a whole number") << (qint64(3) << 30) + 1 << "3.0 GiB";
        QTest::newRow("100 GiB") << (qint64(100) << 30) << "100 GiB";
        QTest::newRow("TiB") << (qint64(5) << 40) << "5 TiB";
    }
    void byteSizes()
    {
        QFETCH(qint64, bytes);
        // QTEST fetches the "text" column itself and compares it.
        QTEST(platform::ByteSizeText(bytes), "text");
    }

    void tooLargeText()
    {
        QCOMPARE(platform::TooLargeText(qint64(3) << 30, qint64(256) << 20, "a note file"),
                 QStringLiteral("Its size is 3 GiB; a note file can be at most 256 MiB."));
        // Just past the limit, the size would round to it: it is given in bytes.
        QCOMPARE(platform::TooLargeText((qint64(16) << 20) + 1, qint64(16) << 20, "a text file"),
                 QStringLiteral("Its size is 16,777,217 bytes; a text file can be at most 16 MiB."));
        // 16 MiB + 100 KiB is 16.098 MiB, which rounds to 16.1, no longer equal to the limit, so
        // it is given in MiB.
        QCOMPARE(
            platform::TooLargeText((qint64(16) << 20) + (qint64(100) << 10), qint64(16) << 20, "a text file"),
            QStringLiteral("Its size is 16.1 MiB; a text file can be at most 16 MiB."));
    }

    void sameText()
    {
        // The whole texts are compared regardless of case, non-ASCII letters included; one extra
        // letter makes them differ.
        QVERIFY(SameText(u"ColorWindow", u"colorwindow"));
        QVERIFY(!SameText(u"ColorWindow", u"colorwindows"));
        QVERIFY(SameText(u"Ärger", u"ärger"));
    }
};

QP_TEST_MAIN(TestText)
#include "tst_text.moc"
