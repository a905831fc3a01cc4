/*
 * Keeps one opener in a function-local static. ShowURL calls it when it is set; otherwise it hands
 * the address to QDesktopServices, so an empty opener means the desktop's default.
 */
#include "settings/ShowURL.h"

#include <QDesktopServices>

namespace settings {

namespace {
UrlOpener& installedOpener()
{
    static UrlOpener opener;
    return opener;
}
}  // namespace

void ShowURL(const QUrl& address)
{
    if (const UrlOpener& opener = installedOpener())
        opener(address);
    else
        QDesktopServices::openUrl(address);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(installedOpener());
    installedOpener() = std::move(opener);
    return previous;
}

}  // namespace settings
