#include <QCoreApplication>
#include <QFontDatabase>

#include "EmbeddedCjkFont.h"

QString InstallEmbeddedCjkFont() {
    // Application fonts belong to the application object's font database, so a new application
    // object registers the font anew.
    static const QCoreApplication* registeredWith = nullptr;
    static QString family;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || app == registeredWith) return family;
    registeredWith = app;
    family.clear();
    const QByteArray data = EmbeddedCjkFontData();
    if (data.isEmpty()) return family;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id >= 0) family = QFontDatabase::applicationFontFamilies(id).value(0);
    return family;
}
