#pragma once
// Opens a web address in the user's default browser. Tests install an
// opener that records the address instead.

#include <QUrl>

#include <functional>

namespace settings {

/// Hands the address to the desktop's default program for it.
void ShowURL(const QUrl& address);

using UrlOpener = std::function<void(const QUrl&)>;
/// Installs the opener (nothing given restores the desktop's); returns the old one.
UrlOpener setUrlOpener(UrlOpener opener);

}  // namespace settings
