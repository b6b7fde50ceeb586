#include "FormFaces.h"

#include <QFontDatabase>
#include <QGuiApplication>

#ifdef PELLIWEND_FONT_ALIASES
#include <fontconfig/fontconfig.h>
#include <qpa/qplatformfontdatabase.h>
#endif

namespace {

#ifdef PELLIWEND_FONT_ALIASES
// The families that fontconfig puts in place of Family, in its order of preference.
QStringList ConfiguredFamilies(const QString& Family) {
    QStringList families;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return families;
    const QByteArray name = Family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcChar8* value = nullptr;
    // The pattern lists its families by index, and the first index without a match ends the loop.
    // The strings belong to the pattern, so they are copied before it is destroyed.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        families << QString::fromUtf8(reinterpret_cast<const char*>(value));
    FcPatternDestroy(pattern);
    return families;
}
#endif

}  // namespace

QStringList SansSerifStandIns() {
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
}

QStringList SerifStandIns() {
    return {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")};
}

QList<TFormFace> FormFaces(const QString& BuiltCjkFamily) {
    // Both Chinese faces come from one CJK family: a second one would mean opening and mapping
    // another font file of some 20 MB at every start.
    QStringList chinese{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                        QStringLiteral("Noto Serif CJK SC")};
    if (!BuiltCjkFamily.isEmpty()) chinese.prepend(BuiltCjkFamily);
    return {
        {QStringLiteral("MS Sans Serif"), SansSerifStandIns(), false},
        {QStringLiteral("Tahoma"), SansSerifStandIns(), false},
        {QStringLiteral("MS Serif"), SerifStandIns(), false},
        {QStringLiteral("楷体_GB2312"), chinese, true},
        {QStringLiteral("新宋体"), chinese, true},
    };
}

bool ResolveFormFace(const QString& Name, const QStringList& StandIns) {
#ifdef PELLIWEND_FONT_ALIASES
    // The list of installed families, once: the font database is built at its first use anyway.
    static const QStringList installed = QFontDatabase::families();
    // The order of StandIns decides, and the first installed one ends the search.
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

bool ResolveDefaultFace() {
#ifdef PELLIWEND_FONT_ALIASES
    const QString family = QGuiApplication::font().family();
    // A family that is installed under its own name needs no alias.
    if (family.isEmpty() || QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return false;
    return ResolveFormFace(family, ConfiguredFamilies(family));
#else
    return false;
#endif
}
