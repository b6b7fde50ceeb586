// The one way the window hands a document or an address to the system. Tests replace it, so that
// none of them starts a real viewer or browser.
#pragma once

#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl&)>;

// Opens Url through the current opener (QDesktopServices::openUrl unless replaced); false when the
// system could not open it.
bool OpenUrl(const QUrl& Url);

// Replaces the opener and returns the previous one; an empty opener restores the system's.
UrlOpener SetUrlOpener(UrlOpener Opener);
