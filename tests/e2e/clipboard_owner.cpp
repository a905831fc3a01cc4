// Owns the X clipboard with a plain text, as another program that the user
// copied from would, and tells each time a program takes the text.
//
//     e2e_clipboard_owner BYTES [LINE]
//
// Offers LINE (default "Copied elsewhere") repeated, one to a line, until the
// text is BYTES long (at least one line). Prints "owning" once the clipboard
// is its own, then "sent" each time the text itself is handed to a program (a
// paste); a program that asks only which formats the clipboard offers gets
// them without a "sent". Ends when another program takes the clipboard or
// when it is terminated.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

namespace {

const QString kPlainText = QStringLiteral("text/plain");

/// Plain text that counts how often it is handed out.
class CountedText : public QMimeData {
public:
    explicit CountedText(QByteArray text) : m_text(std::move(text)) { }

    QStringList formats() const override { return {kPlainText}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == kPlainText; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != kPlainText)
            return {};
        std::puts("sent");
        std::fflush(stdout);
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(m_text);
        return m_text;
    }

private:
    QByteArray m_text;
};

QByteArray repeatedText(qsizetype bytes, const QByteArray& line)
{
    QByteArray text = line + '\n';
    text.reserve(std::max(bytes, text.size()));
    while (text.size() + line.size() + 1 <= bytes)
        text += line + '\n';
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BYTES [LINE]\n", argv[0]);
        return 2;
    }
    const qsizetype bytes = QByteArray(argv[1]).toLongLong();
    const QByteArray line = argc > 2 ? QByteArray(argv[2]) : QByteArrayLiteral("Copied elsewhere");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new CountedText(repeatedText(bytes, line)));
    if (!clipboard->ownsClipboard()) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    // Another program's copy ends the offer.
    QObject::connect(clipboard, &QClipboard::changed, &application, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    std::puts("owning");
    std::fflush(stdout);
    return application.exec();
}
