// Font sizes worked out from one measurement of each face, and the small CJK font that the build
// cuts for the window's Chinese labels.
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QStringList>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"
#include "FormFonts.h"
#include "test_window_fixture.h"

namespace {

// The largest pixel size whose line fits, found by trying every size.
int LargestFittingSize(QFont Font, int CellHeight) {
    int best = 1;
    for (int pixels = 1; pixels <= CellHeight; ++pixels) {
        Font.setPixelSize(pixels);
        if (QFontMetrics(Font).height() <= CellHeight) best = pixels;
    }
    return best;
}

struct FaceRow {
    const char* Family;
    bool Bold;
    QFont::StyleStrategy Strategy;
};

}  // namespace

// Every height of every form face, in rising and then falling order, so that later heights are
// worked out from a measurement made at another one.
TEST(FitFontToCellHeight, GivesTheLargestSizeThatFitsForEveryHeight) {
    const FaceRow faces[] = {
        {"MS Sans Serif", false, QFont::PreferDefault},
        {"MS Sans Serif", true, QFont::PreferDefault},
        {"MS Serif", false, QFont::PreferDefault},
        {"Tahoma", false, QFont::PreferDefault},
        {"新宋体", true, QFont::PreferDefault},
        {"楷体_GB2312", true, QFont::NoFontMerging},
    };
    for (const FaceRow& face : faces) {
        QFont base(QString::fromUtf8(face.Family));
        base.setBold(face.Bold);
        base.setStyleStrategy(face.Strategy);
        std::vector<int> heights;
        for (int h = 6; h <= 40; ++h) heights.push_back(h);
        for (int h = 40; h >= 6; h -= 3) heights.push_back(h);
        for (const int height : heights) {
            SCOPED_TRACE(testing::Message()
                         << face.Family << (face.Bold ? " bold" : "") << " in " << height << " px");
            QFont font = base;
            FitFontToCellHeight(font, height);
            EXPECT_LE(QFontMetrics(font).height(), height);
            EXPECT_EQ(font.pixelSize(), LargestFittingSize(base, height));
        }
    }
}

TEST_F(WindowTest, ChineseLabelsUseTheBuiltCjkFontAloneAndItHoldsTheirText) {
    if (EmbeddedCjkFontData().isEmpty()) GTEST_SKIP() << "this build has no CJK font of its own";
    const QString family = QString::fromLatin1(EmbeddedCjkFontFamily());
    for (const char* name : {"Label15", "Label21", "Label22", "Label23"}) {
        SCOPED_TRACE(name);
        const QFont font = Get(name)->font();
        EXPECT_EQ(QFontInfo(font).family(), family);
        EXPECT_TRUE(font.styleStrategy() & QFont::NoFontMerging);
        // With no other font merged in, a character missing from the cut font would show as a box.
        const QFontMetrics metrics(font);
        for (const QChar c : Get<QLabel>(name)->text())
            EXPECT_TRUE(metrics.inFont(c)) << c.unicode();
    }
    // The panel's Latin text keeps the system's fonts.
    EXPECT_NE(QFontInfo(Get("Label1")->font()).family(), family);
}

namespace {

// What Qt's font matching tells while a test looks fonts up.
QStringList FontMatchLog;

void KeepFontMatchMessage(QtMsgType, const QMessageLogContext& Context, const QString& Message) {
    if (QLatin1String(Context.category) == QLatin1String("qt.text.font.match"))
        FontMatchLog << Message;
}

}  // namespace

// Each form face, and the application's default face, is an alias of its stand-in, so that looking
// it up matches at once: Qt says "NO MATCH FOUND" for a name it had to search all fonts for.
TEST(FormFaces, EveryFormFaceMatchesItsStandInWithoutASearch) {
    if (!ResolveFormFace(QStringLiteral("MS Sans Serif"),
                         {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}))
        GTEST_SKIP() << "this build of Qt offers no font aliases";
    const char* faces[] = {"MS Sans Serif", "Tahoma", "MS Serif", "新宋体", "楷体_GB2312"};
    FontMatchLog.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.match.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(KeepFontMatchMessage);
    QStringList families;
    for (const char* face : faces) {
        QFont font(QString::fromUtf8(face));
        font.setPixelSize(97);  // a size no other test asks for, so that the lookup is made now
        families << QFontInfo(font).family();
    }
    QFont platformDefault;  // the application's default face, which every line edit looks up
    platformDefault.setPixelSize(97);
    families << QFontInfo(platformDefault).family();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.match.debug=false"));
    EXPECT_FALSE(FontMatchLog.isEmpty()) << "Qt's font matching said nothing at all";
    EXPECT_FALSE(FontMatchLog.join(QLatin1Char('\n')).contains(QLatin1String("NO MATCH FOUND")))
        << qPrintable(FontMatchLog.join(QLatin1Char('\n')));
    for (const QString& family : families) EXPECT_FALSE(family.isEmpty());
}
