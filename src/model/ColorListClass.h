#pragma once
// The application-wide list of named note colours.

#include <QColor>
#include <QString>

#include <vector>

/// One named colour (24-bit RGB).
class ColorListClass {
public:
    QColor TheColor {0, 0, 0};
    QString TheColorName;
};

namespace ColorModule {

/// The colour list, in menu order. Filled from the preferences (or with the
/// default colours) at start-up; edited in place by the colour editor.
extern std::vector<ColorListClass> myColorList;

/// Empties myColorList in place and fills it with the seven default colours.
void MakeDefaultColorList();

/// The seven default colours, in order.
std::vector<ColorListClass> DefaultColors();

/// The entry at a position from 0. A position outside the list (a stored
/// "LastColorSelected" after colours were deleted) gives the first entry; an
/// empty list gives the first default colour.
ColorListClass EntryAtOrFirst(int position);

/// The position of the first entry with that name (letters compared without
/// regard to case), or -1.
int IndexOfName(const QString& name);

/// The name of the first entry whose colour equals the given one in red,
/// green and blue; empty when none does.
QString NameOfColor(const QColor& color);

}  // namespace ColorModule
