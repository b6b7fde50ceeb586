#include "FormFontConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <utility>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"

#ifdef PELLIWEND_FONT_ALIASES
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The system's main configuration file, where fontconfig looks when the environment names none.
constexpr char SYSTEM_CONFIG[] = "/etc/fonts/fonts.conf";

bool IsGeneric(const QString& Family) {
    static const QStringList generic{"sans serif", "sans-serif", "sans",      "serif",
                                     "monospace",  "mono",       "system-ui", "system ui",
                                     "cursive",    "fantasy"};
    return generic.contains(Family.trimmed(), Qt::CaseInsensitive);
}

// conf.d's files that are kept: font folders, rendering, the user's and the local files, font
// selection, scanning and synthesis; the family substitutions and aliases are left out. Fontconfig
// reads the files whose names begin with two digits and end in ".conf".
bool KeptRules(const QString& File, int& Number) {
    if (File.size() < 7 || !File.at(0).isDigit() || !File.at(1).isDigit() ||
        !File.endsWith(QLatin1String(".conf")))
        return false;
    Number = File.left(2).toInt();
    return Number < 30 || (Number >= 50 && Number < 60) || Number >= 70;
}

// Text without its XML comments. (Plain searches: a regular expression engine would cost the
// start some 0.4 MB of library pages.)
QString WithoutComments(QString Text) {
    for (qsizetype at = Text.indexOf(QLatin1String("<!--")); at >= 0;
         at = Text.indexOf(QLatin1String("<!--"), at)) {
        const qsizetype end = Text.indexOf(QLatin1String("-->"), at + 4);
        Text.remove(at, end < 0 ? Text.size() - at : end + 3 - at);
    }
    return Text;
}

// Where Text includes its conf.d folder: the include elements' start and length, each.
QList<std::pair<qsizetype, qsizetype>> ConfDInclusions(const QString& Text) {
    QList<std::pair<qsizetype, qsizetype>> found;
    const QLatin1String open("<include"), close("</include>");
    for (qsizetype at = Text.indexOf(open); at >= 0; at = Text.indexOf(open, at + 1)) {
        const qsizetype body = Text.indexOf(QLatin1Char('>'), at);
        const qsizetype end = body < 0 ? -1 : Text.indexOf(close, body);
        if (end < 0) break;
        const QString named = Text.mid(body + 1, end - body - 1).trimmed();
        if (named == QLatin1String("conf.d") || named == QLatin1String("conf.d/"))
            found.append({at, end + close.size() - at});
    }
    return found;
}

QString Escaped(const QString& Text) { return Text.toHtmlEscaped(); }

QString PreferAlias(const char* Generic, const QStringList& Families) {
    QString alias =
        QStringLiteral("<alias><family>%1</family><prefer>").arg(QLatin1String(Generic));
    for (const QString& family : Families)
        alias += QStringLiteral("<family>%1</family>").arg(Escaped(family));
    return alias + QStringLiteral("</prefer></alias>\n");
}

// Every family a window may draw with.
QStringList ShownFamilies(const QList<TFormFace>& Faces, const QString& DefaultFamily) {
    QStringList families;
    for (const TFormFace& face : Faces) families += face.StandIns;
    families += SansSerifStandIns();
    families += SerifStandIns();
    if (!IsGeneric(DefaultFamily)) families << DefaultFamily;
    families.removeDuplicates();
    return families;
}

}  // namespace

QByteArray FormFontConfigText(const QList<TFormFace>& Faces, const QString& DefaultFamily,
                              const QByteArray& SystemConfig, const QString& ConfD,
                              const QStringList& ConfDFiles) {
    // The system file's one inclusion of its conf.d folder.
    QString system = WithoutComments(QString::fromUtf8(SystemConfig));
    const auto inclusions = ConfDInclusions(system);
    if (inclusions.size() != 1) return {};

    QStringList files = ConfDFiles;
    files.sort();
    QString rules;
    bool aliased = false;
    const QString aliases =
        PreferAlias("sans-serif", SansSerifStandIns()) + PreferAlias("serif", SerifStandIns());
    for (const QString& file : files) {
        int number = 0;
        if (!KeptRules(file, number)) continue;
        // The aliases where the system's generic aliases would come.
        if (number >= 60 && !aliased) {
            rules += aliases;
            aliased = true;
        }
        rules += QStringLiteral("<include ignore_missing=\"yes\">%1</include>\n")
                     .arg(Escaped(QDir(ConfD).filePath(file)));
    }
    if (!aliased) rules += aliases;

    // Every font is left out (an empty pattern matches all) but those of the shown families.
    rules +=
        QStringLiteral("<selectfont><rejectfont><pattern></pattern></rejectfont><acceptfont>\n");
    for (const QString& family : ShownFamilies(Faces, DefaultFamily))
        rules += QStringLiteral(
                     "<pattern><patelt name=\"family\"><string>%1</string></patelt></pattern>\n")
                     .arg(Escaped(family));
    rules += QStringLiteral("</acceptfont></selectfont>\n");

    system.replace(inclusions.first().first, inclusions.first().second, rules);
    return system.toUtf8();
}

#ifdef PELLIWEND_FONT_ALIASES

namespace {

// The names in Folder, as fontconfig reads them: without looking at each entry, which QDir would.
QStringList FileNames(const QString& Folder) {
    QStringList names;
    if (DIR* dir = opendir(QFile::encodeName(Folder).constData())) {
        while (const dirent* entry = readdir(dir)) names << QFile::decodeName(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool HasFamily(FcConfig* Config, const QString& Family) {
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = Family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* found = FcFontList(Config, pattern, family);
    const bool has = found && found->nfont > 0;
    if (found) FcFontSetDestroy(found);
    FcObjectSetDestroy(family);
    FcPatternDestroy(pattern);
    return has;
}

// Every form face has a stand-in, and the desktop's default family is there.
bool HoldsFaces(FcConfig* Config, const QList<TFormFace>& Faces, const QString& DefaultFamily) {
    const QString built = QString::fromUtf8(EmbeddedCjkFontFamily());
    const bool hasBuilt = !built.isEmpty() && !EmbeddedCjkFontData().isEmpty();
    for (const TFormFace& face : Faces) {
        bool standsIn = false;
        for (const QString& standIn : face.StandIns)
            if ((hasBuilt && standIn == built) || HasFamily(Config, standIn)) {
                standsIn = true;
                break;
            }
        if (!standsIn) return false;
    }
    return IsGeneric(DefaultFamily) || HasFamily(Config, DefaultFamily);
}

}  // namespace

bool UseFormFontConfig(const QList<TFormFace>& Faces) {
    for (const char* own : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        if (!qEnvironmentVariableIsEmpty(own)) return false;
    QFile systemFile(QString::fromLatin1(SYSTEM_CONFIG));
    if (!systemFile.open(QIODevice::ReadOnly)) return false;
    const QString confD = QFileInfo(systemFile.fileName()).dir().filePath(QStringLiteral("conf.d"));
    const QString defaultFamily = QGuiApplication::font().family();
    const QByteArray text =
        FormFontConfigText(Faces, defaultFamily, systemFile.readAll(), confD, FileNames(confD));
    if (text.isEmpty()) return false;

    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    const bool made = FcConfigParseAndLoadFromMemory(
                          config, reinterpret_cast<const FcChar8*>(text.constData()), FcFalse) &&
                      FcConfigBuildFonts(config) && HoldsFaces(config, Faces, defaultFamily) &&
                      FcConfigSetCurrent(config);
    // The current configuration holds a reference of its own.
    FcConfigDestroy(config);
    return made;
}

#else

bool UseFormFontConfig(const QList<TFormFace>&) { return false; }

#endif
