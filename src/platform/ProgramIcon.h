#pragma once
// The program icon: a note with to-do rows and a quill, drawn for this
// program (src/resources/icons). The pictures are built into the platform
// library, so every window and the tray can show them.

#include <QBitmap>
#include <QIcon>
#include <QPixmap>

/// The program icon picture (128 x 128), loaded on the first call and kept.
const QPixmap& QPDicon();
/// The mask of QPDicon: its opaque pixels. QPDicon carries its own alpha
/// channel, so drawing it is already masked; the mask serves code that needs
/// the shape alone.
const QBitmap& QPDiconMask();

namespace platform {

/// The icon at every size it is drawn in (16 to 256 pixels), for the tray and
/// wherever a large picture is wanted. Loaded once and kept.
QIcon ProgramIcon();

/// The icon that every window carries for its frame, the task bar and the
/// window switcher (16 to 64 pixels). Each window hands all its sizes to the
/// X server when it is made, so the large pictures (the 128-pixel one alone
/// would be three times the others together) stay out: desktops take large
/// icons from the installed icon theme. Loaded once and kept.
QIcon ProgramWindowIcon();

/// The sizes in which the icon is drawn.
inline constexpr int kProgramIconSizes[] = {16, 32, 48, 64, 128, 256};
/// The sizes of the windows' icon.
inline constexpr int kWindowIconSizes[] = {16, 32, 48, 64};

}  // namespace platform
