/*
 * Holds the shared colour list and looks entries up by position, name or RGB value, falling back
 * to the seven defaults where needed.
 */
#include "model/ColorListClass.h"

#include "platform/text/Text.h"

namespace ColorModule {

std::vector<ColorListClass> myColorList;

std::vector<ColorListClass> DefaultColors()
{
    return {
        {QColor(255, 228, 94), QStringLiteral("Yellow")}, {QColor(255, 100, 0), QStringLiteral("Orange")},
        {QColor(255, 41, 44), QStringLiteral("Red")},     {QColor(80, 80, 180), QStringLiteral("Purple")},
        {QColor(102, 204, 255), QStringLiteral("Blue")},  {QColor(102, 255, 102), QStringLiteral("Green")},
        {QColor(115, 115, 115), QStringLiteral("Gray")},
    };
}

void MakeDefaultColorList()
{
    myColorList.clear();
    for (const ColorListClass& entry : DefaultColors())
        myColorList.push_back(entry);
}

ColorListClass EntryAtOrFirst(int position)
{
    if (myColorList.empty())
        return DefaultColors().front();
    // Example: with three entries, position 5 or -1 returns entry 0.
    if (position < 0 || size_t(position) >= myColorList.size())
        return myColorList.front();
    return myColorList[size_t(position)];
}

int IndexOfName(const QString& name)
{
    for (size_t i = 0; i < myColorList.size(); ++i) {
        // Compared without regard to case; if names repeat, the first match wins.
        if (platform::SameText(myColorList[i].TheColorName, name))
            return int(i);
    }
    return -1;
}

QString NameOfColor(const QColor& color)
{
    for (const ColorListClass& entry : myColorList) {
        // Only the low 24 bits are compared, so alpha is ignored: a half-transparent 255,41,44
        // matches an entry stored as 255,41,44.
        if ((entry.TheColor.rgb() & 0xFFFFFFu) == (color.rgb() & 0xFFFFFFu))
            return entry.TheColorName;
    }
    return {};
}

}  // namespace ColorModule
