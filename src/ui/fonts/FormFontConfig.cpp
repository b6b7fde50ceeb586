#include "FormFontConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <utility>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"

#ifdef PELLIWEND_FONT_ALIASES
#include <dirent.h>
#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>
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

// A conf.d file's rules, in the text itself: fontconfig takes some 50 us to open and parse each
// file it includes, a millisecond for conf.d's twenty, and a twentieth of that for the same rules
// in one text. A file whose folder its rules name (prefix="relative"), or that is not a plain
// configuration, is included as it is; one that cannot be read is left out, as fontconfig leaves
// out a missing one.
QString Rules(const QString& Path, const TReadRules& Read) {
    const QByteArray bytes = Read(Path);
    if (bytes.isNull()) return {};
    const QString text = WithoutComments(QString::fromUtf8(bytes));
    const qsizetype open = text.indexOf(QLatin1String("<fontconfig"));
    const qsizetype body = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open);
    const qsizetype close = text.lastIndexOf(QLatin1String("</fontconfig>"));
    if (body < 0 || close < body || text.contains(QLatin1String("prefix=\"relative\"")))
        return QStringLiteral("<include ignore_missing=\"yes\">%1</include>\n").arg(Escaped(Path));
    return text.mid(body + 1, close - body - 1) + QLatin1Char('\n');
}

}  // namespace

QByteArray FormFontConfigText(const QList<TFormFace>& Faces, const QString& DefaultFamily,
                              const QByteArray& SystemConfig, const QString& ConfD,
                              const QStringList& ConfDFiles, const TReadRules& Read) {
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
        rules += Rules(QDir(ConfD).filePath(file), Read);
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

namespace {

QByteArray ReadFile(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TPrepared {
    FcConfig* Config = nullptr;  // null: the system's configuration stays
    QList<TFormFace> Faces;
};

// Made in a thread of its own while the application object is made (fontconfig's configurations
// are independent of each other): nothing here touches Qt's font system.
// The configuration for Faces and the desktop's family DefaultFamily, or null.
FcConfig* Made(const QList<TFormFace>& Faces, const QString& DefaultFamily) {
    const QByteArray system = ReadFile(QString::fromLatin1(SYSTEM_CONFIG));
    if (system.isNull()) return nullptr;
    const QString confD =
        QFileInfo(QString::fromLatin1(SYSTEM_CONFIG)).dir().filePath(QStringLiteral("conf.d"));
    const QByteArray text =
        FormFontConfigText(Faces, DefaultFamily, system, confD, FileNames(confD), ReadFile);
    FcConfig* config = text.isEmpty() ? nullptr : FcConfigCreate();
    if (!config) return nullptr;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.constData()),
                                       FcFalse) &&
        FcConfigBuildFonts(config) && HoldsFaces(config, Faces, DefaultFamily))
        return config;
    FcConfigDestroy(config);
    return nullptr;
}

// The desktop's family is known once the application object is; the generic one is assumed
// here, and a desktop that names a family of its own has its configuration made again.
TPrepared Prepare(const QList<TFormFace>& Faces) {
    return {Made(Faces, QStringLiteral("sans-serif")), Faces};
}

std::future<TPrepared>& Preparing() {
    static std::future<TPrepared> preparing;
    return preparing;
}

}  // namespace

void PrepareFormFontConfig(const QList<TFormFace>& Faces) {
    for (const char* own : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        if (!qEnvironmentVariableIsEmpty(own)) return;
    // Qt takes the first thread that asks for its thread data as its main thread. The one below
    // asks (a QFile is an object) while the application object is being made, and would be the
    // main thread whenever it asked first: this thread, the application's, asks before it starts.
    QThread::currentThread();
    // In a thread of Qt's pool rather than one of its own: the raster engine's helper for the
    // first paint's fills is then the same thread, with the same stack and heap.
    auto prepared = std::make_shared<std::promise<TPrepared>>();
    Preparing() = prepared->get_future();
    QThreadPool::globalInstance()->start([prepared, Faces] {
        try {
            prepared->set_value(Prepare(Faces));
        } catch (...) {
            prepared->set_exception(std::current_exception());
        }
    });
}

bool UseFormFontConfig() {
    if (!Preparing().valid()) return false;
    TPrepared prepared = Preparing().get();
    const QString desktop = QGuiApplication::font().family();
    if (prepared.Config && !HoldsFaces(prepared.Config, prepared.Faces, desktop)) {
        FcConfigDestroy(prepared.Config);
        prepared.Config = Made(prepared.Faces, desktop);
    }
    if (!prepared.Config) return false;
    const bool made = FcConfigSetCurrent(prepared.Config);
    // The current configuration holds a reference of its own.
    FcConfigDestroy(prepared.Config);
    return made;
}

bool UseFormFontConfig(const QList<TFormFace>& Faces) {
    PrepareFormFontConfig(Faces);
    return UseFormFontConfig();
}

#else

void PrepareFormFontConfig(const QList<TFormFace>&) {}
bool UseFormFontConfig() { return false; }
bool UseFormFontConfig(const QList<TFormFace>&) { return false; }

#endif
