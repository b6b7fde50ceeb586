// The configuration window's own font configuration: what it takes from the system's, that the
// window's application object runs on it, that every face it offers is drawn exactly as the
// system's configuration would draw it, and that a face it cannot offer leaves the system's.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"
#include "FormFontConfig.h"
#include "TApplication.h"

namespace {

// The inclusion of conf.d stands here twice, once commented out. Only the live one may count,
// since the text is made only when there is exactly one.
const QByteArray SYSTEM = R"(<?xml version="1.0"?>
<fontconfig>
	<dir>/usr/share/fonts</dir>
	<!-- <include ignore_missing="yes">conf.d</include> -->
	<include ignore_missing="yes">conf.d</include>
	<cachedir>/var/cache/fontconfig</cachedir>
</fontconfig>
)";

// README and the .bak file lack the .conf ending. The others spread over the number ranges, so
// that the tests can tell kept rules (10, 50, 51, 90) from the aliases left out (30, 45, 60, 65).
const QStringList CONF_D{"README",
                         "10-hinting-slight.conf",
                         "30-metric-aliases.conf",
                         "45-latin.conf",
                         "50-user.conf",
                         "51-local.conf",
                         "60-latin.conf",
                         "65-nonlatin.conf",
                         "70-no-bitmaps.conf",
                         "90-synthetic.conf",
                         "10-disabled.conf.bak"};

// A conf.d file's content: its name as its rules, between an XML declaration, a document type and
// a comment that names the root element; 51-local.conf names its own folder, 70-no-bitmaps.conf
// cannot be read.
QByteArray ConfDFile(const QString& Path) {
    const QString name = Path.section(QLatin1Char('/'), -1);
    // An empty array stands for a file that could not be read.
    if (name == QLatin1String("70-no-bitmaps.conf")) return {};
    // A relative inclusion is resolved against the folder of the file it stands in, so these rules
    // would change their meaning if they were copied into another file.
    const QString rules = name == QLatin1String("51-local.conf")
                              ? QStringLiteral("<include prefix=\"relative\">local.conf</include>")
                              : QStringLiteral("<description>RULES OF %1</description>").arg(name);
    // The comment holds a closing root tag ahead of the rules. Whoever cuts at the first such tag,
    // without skipping comments, loses the rules.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
               "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n<!-- not </fontconfig> -->"
               "%1\n</fontconfig>\n")
        .arg(rules)
        .toUtf8();
}

QString Text(const QByteArray& System,
             const QString& DefaultFamily = QStringLiteral("Sans Serif")) {
    // The folder's listing and its files' contents come from CONF_D and ConfDFile, so the kept
    // rules do not depend on the conf.d of the machine that runs the test.
    return QString::fromUtf8(
        FormFontConfigText(FormFaces(QStringLiteral("Pelliwend CJK")), DefaultFamily, System,
                           QStringLiteral("/etc/fonts/conf.d"), CONF_D, ConfDFile));
}

TEST(FormFontConfigText, KeepsTheSystemsFileAndItsRulesForDrawingButNotItsAliases) {
    const QString text = Text(SYSTEM);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("<dir>/usr/share/fonts</dir>"));
    EXPECT_TRUE(text.contains("<cachedir>/var/cache/fontconfig</cachedir>"));
    // This also matches the commented-out inclusion in SYSTEM, so neither of the two may be left
    // in the text.
    EXPECT_FALSE(text.contains(">conf.d<")) << "the folder itself is not read";
    // The kept files' rules are in the text itself, without their own document's frame.
    EXPECT_EQ(text.count("<fontconfig>"), 1) << text.toStdString();
    EXPECT_EQ(text.count("<?xml"), 1);
    EXPECT_FALSE(text.contains("DOCTYPE"));
    struct Rules {
        const char* File;
        bool Kept;
    };
    for (const Rules& rules :
         {Rules{"10-hinting-slight.conf", true}, Rules{"50-user.conf", true},
          Rules{"90-synthetic.conf", true}, Rules{"30-metric-aliases.conf", false},
          Rules{"45-latin.conf", false}, Rules{"60-latin.conf", false},
          Rules{"65-nonlatin.conf", false}, Rules{"10-disabled.conf.bak", false},
          Rules{"README", false}}) {
        // The "<" is the start of the closing description tag and ends the name, so that a file
        // matches by its whole name: 50-user.conf is looked up as "RULES OF 50-user.conf<".
        EXPECT_EQ(text.contains(QStringLiteral("RULES OF %1<").arg(rules.File)), rules.Kept)
            << rules.File;
    }
    // A file that names its own folder is included by its name; one that cannot be read is not.
    EXPECT_TRUE(
        text.contains("<include ignore_missing=\"yes\">/etc/fonts/conf.d/51-local.conf</include>"));
    EXPECT_FALSE(text.contains("70-no-bitmaps"));
    // The generic families' stand-ins come where the system's aliases would, after the user's.
    const qsizetype alias = text.indexOf("<family>sans-serif</family><prefer><family>DejaVu Sans");
    // indexOf gives -1 for a missing text, and the check that 90-synthetic.conf comes later would
    // then pass for nothing, so the test stops here.
    ASSERT_GE(alias, 0);
    // A missing 50-user.conf would give -1 and pass as well; the loop above has already shown that
    // its rules are there.
    EXPECT_LT(text.indexOf("RULES OF 50-user.conf"), alias);
    EXPECT_GT(text.indexOf("RULES OF 90-synthetic.conf"), alias);
}

TEST(FormFontConfigText, OffersTheStandInsAndTheDesktopsFamilyOnly) {
    const QString generic = Text(SYSTEM);
    // An empty pattern matches every font, so all are rejected except those an accepting pattern
    // names: in fontconfig, accepting wins over rejecting.
    EXPECT_TRUE(generic.contains("<rejectfont><pattern></pattern></rejectfont>"));
    for (const char* family : {"DejaVu Sans", "Liberation Serif", "Noto Sans CJK SC"})
        EXPECT_TRUE(generic.contains(QStringLiteral("<string>%1</string>").arg(family))) << family;
    EXPECT_FALSE(generic.contains("<string>Sans Serif</string>"));

    // A family name goes into XML, where a bare ampersand would make the whole configuration
    // unreadable.
    const QString desktop = Text(SYSTEM, QStringLiteral("Cantarell & Co"));
    EXPECT_TRUE(desktop.contains("<string>Cantarell &amp; Co</string>"));
}

TEST(FormFontConfigText, NoneWithoutExactlyOneInclusionOfConfD) {
    QByteArray none = SYSTEM;
    // The line break and the cachedir tag in the search text pick out the live inclusion. The
    // commented-out one stays and must not count as the one that is needed.
    none.replace("<include ignore_missing=\"yes\">conf.d</include>\n\t<cachedir>", "<cachedir>");
    EXPECT_TRUE(Text(none).isEmpty());
    QByteArray twice = SYSTEM;
    // Written with a trailing slash and without the attribute, this still counts as conf.d and
    // makes two.
    twice.replace("<cachedir>", "<include>conf.d/</include><cachedir>");
    EXPECT_TRUE(Text(twice).isEmpty());
}

TEST(FormFontConfig, TheWindowsApplicationOffersTheStandInsOnly) {
    QStringList offered;
    for (const TFormFace& face : FormFaces(QString::fromUtf8(EmbeddedCjkFontFamily())))
        offered += face.StandIns;
    // Qt names the generic families itself.
    offered << QGuiApplication::font().family() << "Sans Serif"
            << "Serif"
            << "Monospace";
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains("DejaVu Sans")) << families.join(", ").toStdString();
    for (const QString& family : families) {
        bool known = false;
        // The start of the name is enough, because Qt adds the foundry in brackets where several
        // foundries have a family of one name.
        for (const QString& standIn : offered) known = known || family.startsWith(standIn);
        EXPECT_TRUE(known) << family.toStdString() << " is offered";
    }
}

// What a font match gives for drawing, as text: the file and every setting of the rendering.
std::string Drawing(FcConfig* Config, const char* Family, int Weight, double Pixels) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family));
    FcPatternAddInteger(pattern, FC_WEIGHT, Weight);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, Pixels);
    // FcFontMatch expects both substitutions to be done first, the configuration's rules before
    // the defaults, which fill in only what is still unset. A null Config means the current
    // configuration.
    FcConfigSubstitute(Config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(Config, pattern, &result);
    std::string drawing;
    if (match) {
        // Only what decides the drawing is compared; other properties of the matched font may
        // differ between two configurations without changing a pixel.
        FcPattern* settings = FcPatternFilter(
            match, FcObjectSetBuild(FC_FILE, FC_INDEX, FC_ANTIALIAS, FC_HINTING, FC_HINT_STYLE,
                                    FC_AUTOHINT, FC_RGBA, FC_LCD_FILTER, FC_EMBOLDEN,
                                    FC_EMBEDDED_BITMAP, FC_MATRIX, FC_PIXEL_SIZE, nullptr));
        FcChar8* text = FcNameUnparse(settings);
        drawing = reinterpret_cast<const char*>(text);
        FcStrFree(text);
        FcPatternDestroy(settings);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return drawing;
}

TEST(FormFontConfig, DrawsEveryFaceAsTheSystemsConfigurationDoes) {
    // This loads the system's configuration afresh without making it current, so the window's
    // stays in use for the other side of the comparison. The caller owns it and destroys it at the
    // end.
    FcConfig* system = FcInitLoadConfigAndFonts();
    ASSERT_NE(system, nullptr);
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Sans Serif", "sans-serif", "serif"})
        for (const int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD})
            for (const double pixels : {5.0, 9.0, 11.0, 12.0, 13.0, 16.0, 19.0, 29.0}) {
                SCOPED_TRACE(testing::Message() << family << " " << weight << " " << pixels);
                EXPECT_EQ(Drawing(nullptr, family, weight, pixels),
                          Drawing(system, family, weight, pixels));
            }
    FcConfigDestroy(system);
}

TEST(FormFontConfig, AFaceWithoutAStandInLeavesTheConfigurationAsItIs) {
    // The pointer is only compared, to see that no other configuration was made current; it holds
    // no reference.
    FcConfig* before = FcConfigGetCurrent();
    const QList<TFormFace> missing{{QStringLiteral("MS Sans Serif"), {"No Such Face"}, false}};
    EXPECT_FALSE(UseFormFontConfig(missing));
    EXPECT_EQ(FcConfigGetCurrent(), before);
}

// Installed under the system's configuration but not among the form faces' stand-ins: a family
// a desktop might name as its own. Empty when there is none.
QString OtherInstalledFamily() {
    QStringList standIns;
    for (const TFormFace& face : FormFaces(QString::fromUtf8(EmbeddedCjkFontFamily())))
        standIns += face.StandIns;
    FcConfig* system = FcInitLoadConfigAndFonts();
    FcPattern* all = FcPatternCreate();
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(system, all, family);
    QString other;
    for (int i = 0; fonts && i < fonts->nfont && other.isEmpty(); ++i) {
        FcChar8* name = nullptr;
        // The name belongs to the font set, so it is copied into a QString before the set is
        // destroyed.
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
        const QString candidate = QString::fromUtf8(reinterpret_cast<const char*>(name));
        if (!standIns.contains(candidate)) other = candidate;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(family);
    FcPatternDestroy(all);
    FcConfigDestroy(system);
    return other;
}

bool Offered(const QString& Family) {
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = Family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing does no substitution: a family that is not offered gives an empty set, where a match
    // would give the nearest face instead.
    FcFontSet* found = FcFontList(nullptr, pattern, family);
    const bool offered = found && found->nfont > 0;
    if (found) FcFontSetDestroy(found);
    FcObjectSetDestroy(family);
    FcPatternDestroy(pattern);
    return offered;
}

// Last: it makes a configuration current again.
TEST(FormFontConfig, ADesktopsOwnInstalledFamilyIsOfferedAsWell) {
    const QString desktop = OtherInstalledFamily();
    if (desktop.isEmpty()) GTEST_SKIP() << "no installed family beside the stand-ins";
    const QFont before = QGuiApplication::font();
    // Without this check, the family being offered further down would not show that the
    // application's font brought it in.
    EXPECT_FALSE(Offered(desktop));
    QGuiApplication::setFont(QFont(desktop));
    const QList<TFormFace> faces = FormFaces(QString::fromUtf8(EmbeddedCjkFontFamily()));
    EXPECT_TRUE(UseFormFontConfig(faces));
    EXPECT_TRUE(Offered(desktop)) << desktop.toStdString();
    EXPECT_TRUE(Offered(QStringLiteral("DejaVu Sans")));
    QGuiApplication::setFont(before);
    // The faces are the same as in the first call; only the application's font has changed back,
    // and the desktop's family must go with it.
    EXPECT_TRUE(UseFormFontConfig(faces));
    EXPECT_FALSE(Offered(desktop));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Qt reads the platform when the application object is made, so it is set before that; a
    // platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv, TApplication::TFonts::FormFaces);
    return RUN_ALL_TESTS();
}
