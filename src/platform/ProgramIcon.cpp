#include "platform/ProgramIcon.h"

#include <QString>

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

QIcon ProgramIcon()
{
    loadIconResources();
    QIcon icon;
    for (const int size : kProgramIconSizes)
        icon.addFile(iconPath(size), QSize(size, size));
    return icon;
}

}  // namespace platform
