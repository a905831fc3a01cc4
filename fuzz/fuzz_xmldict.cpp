// The XML dictionary reader over any bytes; what it reads is written in both
// document forms and read again: the xmldict form gives the same values back,
// and a second round of either form is a fixed point.

#include "FuzzSupport.h"

#include "model/XmlDictionary.h"
#include "platform/text/Text.h"

#include <vector>

using namespace XMLDictionary;

namespace {

/// The text of a real as the writer puts it out: a real comes back from the
/// file rounded to that text.
QString realText(double value)
{
    return platform::Format(value, QStringLiteral("-#.0##############"));
}

/// Compares two dictionaries entry by entry, nested containers by content
/// (without recursion: documents may nest deeply); reals by their written text.
QString difference(const Dictionary& a, const Dictionary& b)
{
    struct Pair {
        Value a;
        Value b;
        QString where;
    };
    std::vector<Pair> work;
    const auto pushDictionaries = [&](const Dictionary& x, const Dictionary& y,
                                      const QString& where) -> QString {
        if (x.count() != y.count())
            return where + QStringLiteral(": %1 entries against %2").arg(x.count()).arg(y.count());
        for (int i = 0; i < x.count(); ++i) {
            if (!(x.key(i) == y.key(i)))
                return where + QStringLiteral(": key %1 differs").arg(i);
            work.push_back({x.valueAt(i), y.valueAt(i), where + u'/' + x.key(i).toText()});
        }
        return {};
    };
    if (QString d = pushDictionaries(a, b, QString()); !d.isEmpty())
        return d;
    while (!work.empty()) {
        const Pair pair = work.back();
        work.pop_back();
        if (pair.a.kind() != pair.b.kind() || pair.a.objectKind() != pair.b.objectKind())
            return pair.where +
                QStringLiteral(": kinds %1 and %2").arg(pair.a.typeCode()).arg(pair.b.typeCode());
        if (const DictionaryRef x = pair.a.dictionary()) {
            if (QString d = pushDictionaries(*x, *pair.b.dictionary(), pair.where); !d.isEmpty())
                return d;
        } else if (const CollectionRef x = pair.a.collection()) {
            const CollectionRef y = pair.b.collection();
            if (x->count() != y->count())
                return pair.where + QStringLiteral(": %1 items against %2").arg(x->count()).arg(y->count());
            for (int i = 1; i <= x->count(); ++i)
                work.push_back({x->item(i), y->item(i), pair.where + QStringLiteral("[%1]").arg(i)});
        } else if (pair.a.kind() == ValueKind::Real) {
            if (realText(pair.a.toReal()) != realText(pair.b.toReal()))
                return pair.where +
                    QStringLiteral(": real %1 against %2")
                        .arg(realText(pair.a.toReal()), realText(pair.b.toReal()));
        } else if (!(pair.a == pair.b)) {
            return pair.where + QStringLiteral(": '%1' against '%2'").arg(pair.a.toText(), pair.b.toText());
        }
    }
    return {};
}

/// Reads a text the writer produced: refusing it is a fault.
DictionaryRef readWritten(const QString& text)
{
    DictionaryRef dictionary = Dictionary::create();
    FUZZ_CHECK(LoadXML(*dictionary, text), QStringLiteral("a written dictionary is refused:\n") + text);
    return dictionary;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const DictionaryRef first = Dictionary::create();
    first->setValue(QStringLiteral("before"), Value::fromInteger(1));
    if (!LoadXMLBytes(*first, bytes)) {
        // A refused document leaves the dictionary as it was.
        FUZZ_CHECK(first->count() == 1 && first->value(QStringLiteral("before")) == Value::fromInteger(1),
                   QString());
        return 0;
    }

    // The program's own form gives every value back.
    const QString written = ExportXMLString(*first, false);
    const DictionaryRef second = readWritten(written);
    if (const QString d = difference(*first, *second); !d.isEmpty())
        fuzz::fail(__FILE__, __LINE__, "xmldict round trip", d + u'\n' + written);
    const QString again = ExportXMLString(*second, false);
    const DictionaryRef third = readWritten(again);
    FUZZ_CHECK(difference(*second, *third).isEmpty(), difference(*second, *third));
    FUZZ_CHECK(ExportXMLString(*third, false) == again, QStringLiteral("xmldict form: no fixed point"));

    // The property-list form drops some kinds, but reads back and settles.
    const DictionaryRef plist = readWritten(ExportXMLString(*first, true));
    const QString plistText = ExportXMLString(*plist, true);
    FUZZ_CHECK(ExportXMLString(*readWritten(plistText), true) == plistText,
               QStringLiteral("property-list form: no fixed point"));
    return 0;
}
