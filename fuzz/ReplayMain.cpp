// A main of our own for the fuzz targets where libFuzzer is not linked: it
// runs the target once over every input it is given (files, or every file of
// a folder, in name order), so any build replays the seed corpora in CTest.
// Arguments that begin with "-" (libFuzzer's options) are passed over.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           std::size_t(bytes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(u'-'))
            continue;
        const QFileInfo info(argument);
        if (info.isDir()) {
            const QStringList names = QDir(argument).entryList(QDir::Files, QDir::Name);
            for (const QString& name : names) {
                failures += replay(QDir(argument).filePath(name));
                ++inputs;
            }
        } else {
            failures += replay(argument);
            ++inputs;
        }
    }
    std::printf("%d inputs replayed, %d unreadable\n", inputs, failures);
    return failures == 0 && inputs > 0 ? 0 : 1;
}
