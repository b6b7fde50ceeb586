/*
 * Routes every OpenUrl call through one replaceable function held in a function-local static.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace {
UrlOpener& CurrentOpener() {
    static UrlOpener Opener;
    return Opener;
}
}  // namespace

bool OpenUrl(const QUrl& Url) {
    const UrlOpener& Opener = CurrentOpener();
    return Opener ? Opener(Url) : QDesktopServices::openUrl(Url);
}

UrlOpener SetUrlOpener(UrlOpener Opener) {
    // Moved out before the new opener is stored, so the caller can restore it later.
    UrlOpener Previous = std::move(CurrentOpener());
    CurrentOpener() = std::move(Opener);
    return Previous;
}
