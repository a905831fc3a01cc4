#include "platform/ProgramIcon.h"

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

}  // namespace

const QPixmap& QPDicon()
{
    static const QPixmap icon = [] {
        loadIconResources();
        return QPixmap(iconPath(128));
    }();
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
    loadIconResources();
    QIcon icon;
    for (const int size : sizes)
        icon.addFile(iconPath(size), QSize(size, size));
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
