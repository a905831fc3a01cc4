#include "platform/ProgramIcon.h"

#include <QImageReader>
#include <QString>

#include <cstddef>

// The pictures live in a resource file compiled into this static library; a
// reference to its initialiser keeps the linker from dropping it. (Outside
// any namespace, as the resource initialiser is declared at global scope.)
static void loadIconResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(ProgramIcon);
        return true;
    }();
    (void)loaded;
}

namespace {

QString iconPath(int size)
{
    return QStringLiteral(":/icons/quillpads-%1.png").arg(size);
}

/// The picture of one size. The reader is told the format: left to guess,
/// it would load and ask every image plugin installed before taking its own
/// PNG reader, which costs more than the pictures themselves at start-up.
QPixmap picture(int size)
{
    loadIconResources();
    QImageReader reader(iconPath(size), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

const QPixmap& QPDicon()
{
    static const QPixmap icon = picture(128);
    return icon;
}

const QBitmap& QPDiconMask()
{
    static const QBitmap mask = QPDicon().mask();
    return mask;
}

namespace platform {

namespace {

template <std::size_t N> QIcon iconOfSizes(const int (&sizes)[N])
{
    QIcon icon;
    for (const int size : sizes)
        icon.addPixmap(picture(size));
    return icon;
}

}  // namespace

QIcon ProgramIcon()
{
    // Kept for the whole run (never destroyed, so no picture outlives the
    // application object at exit); each call shares the pictures.
    static const QIcon* const icon = new QIcon(iconOfSizes(kProgramIconSizes));
    return *icon;
}

QIcon ProgramWindowIcon()
{
    static const QIcon* const icon = new QIcon(iconOfSizes(kWindowIconSizes));
    return *icon;
}

}  // namespace platform
