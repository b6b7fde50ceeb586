#include "FormFaces.h"

#include <QFontDatabase>

#ifdef PELLIWEND_FONT_ALIASES
#include <qpa/qplatformfontdatabase.h>
#endif

bool ResolveFormFace(const QString& Name, const QStringList& StandIns) {
#ifdef PELLIWEND_FONT_ALIASES
    // The list of installed families, once: the font database is built at its first use anyway.
    static const QStringList installed = QFontDatabase::families();
    for (const QString& standIn : StandIns) {
        if (!installed.contains(standIn, Qt::CaseInsensitive)) continue;
        QPlatformFontDatabase::registerAliasToFontFamily(standIn, Name);
        return true;
    }
#else
    Q_UNUSED(Name);
    Q_UNUSED(StandIns);
#endif
    return false;
}
