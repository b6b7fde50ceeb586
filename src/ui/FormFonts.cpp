#include "FormFonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRawFont>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "EmbeddedCjkFont.h"

namespace {

struct CellHeight {
    const char* Name;  // objectName; widgets without an entry inherit their parent's font
    int Pixels;
};

constexpr char MAIN_FORM_FAMILY[] = "MS Sans Serif";
constexpr int MAIN_FORM_HEIGHT = 13;

constexpr CellHeight MAIN_FORM_HEIGHTS[] = {
    {"Label15", 29}, {"Label16", 19}, {"Label21", 16},
    {"Label14", 19}, {"Label22", 16}, {"Label23", 16},
};

constexpr CellHeight MSG_FORM_HEIGHTS[] = {
    {"TfrmMsg", 16},
    {"lblMsg", 19},
};

// Ascent and descent per pixel of font size, measured once for each face.
struct FaceShape {
    qreal Ascent, Descent;
};

// Each font size means a font engine of its own, and each engine that the font system makes costs
// a lookup and a font configuration match; so a face is measured once, on a copy of the engine of
// its likely size made at a size large enough for its metrics' rounding to 1/64 pixel not to
// matter, and its sizes for the heights are worked out from that.
constexpr int SHAPE_PIXELS = 256;
// The metrics of a size are rounded to 1/64 pixel; the prediction allows for that and for the
// error of the measurement itself.
constexpr qreal ROUNDING_ALLOWANCE = 1.0 / 64;

QHash<QString, FaceShape>& MeasuredFaces() {
    static QHash<QString, FaceShape> faces;
    return faces;
}

QString FaceKey(const QFont& Font) {
    return QStringList{Font.family(), QFont::substitute(Font.family()),
                       QString::number(Font.weight()), QString::number(Font.style()),
                       QString::number(Font.styleStrategy())}
        .join(QLatin1Char('/'));
}

// A first guess of a face's line height per pixel of size, to ask the font system for the size
// that is likely to fit: most Latin faces' lines are some 1.15 to 1.2 times their size, the CJK
// font built for the window's Chinese labels (Noto Sans CJK's metrics) about 1.45 times. A wrong
// guess costs one font engine more, never a wrong size.
constexpr qreal LATIN_LINE_PER_PIXEL = 1.17;
constexpr qreal EMBEDDED_CJK_LINE_PER_PIXEL = 1.45;

bool IsEmbeddedFace(const QFont& Font) {
    const QString embedded = InstallEmbeddedCjkFont();
    return !embedded.isEmpty() &&
           QFont::substitute(Font.family()).compare(embedded, Qt::CaseInsensitive) == 0;
}

int LikelySize(const QFont& Font, int CellHeight) {
    const qreal perPixel =
        IsEmbeddedFace(Font) ? EMBEDDED_CJK_LINE_PER_PIXEL : LATIN_LINE_PER_PIXEL;
    return std::max(1, int(std::lround(CellHeight / perPixel)));
}

FaceShape ShapeOf(const QFont& Font, int CellHeight) {
    const QString key = FaceKey(Font);
    auto known = MeasuredFaces().constFind(key);
    if (known == MeasuredFaces().constEnd()) {
        // The engine of the likely size is made through the font system (a lookup and a font
        // configuration match), and it is often the one the control then uses; the large copy for
        // the measurement is made from it directly, without either.
        QFont likely = Font;
        likely.setPixelSize(LikelySize(Font, CellHeight));
        QRawFont large = QRawFont::fromFont(likely);
        large.setPixelSize(SHAPE_PIXELS);
        known = MeasuredFaces().insert(
            key, {large.ascent() / SHAPE_PIXELS, large.descent() / SHAPE_PIXELS});
    }
    return *known;
}

// The smallest line height that the metrics may give at Pixels: ascent and descent each rounded
// to whole pixels, as QFontMetrics does, after the allowance is taken off.
int LeastLineHeight(const FaceShape& Shape, int Pixels) {
    const auto whole = [Pixels](qreal PerPixel) {
        return static_cast<int>(std::floor(PerPixel * Pixels - ROUNDING_ALLOWANCE + 0.5));
    };
    return whole(Shape.Ascent) + whole(Shape.Descent);
}

// A face made for these very texts holds every glyph they need, so no other font is merged in;
// that spares a second engine and a fallback search for each script of the text.
void UseEmbeddedFaceAlone(QFont& Font) {
    if (IsEmbeddedFace(Font)) Font.setStyleStrategy(QFont::NoFontMerging);
}

template <std::size_t N>
void Apply(QWidget* Form, const CellHeight (&Heights)[N]) {
    for (const CellHeight& height : Heights) {
        QWidget* w = Form->objectName() == QLatin1String(height.Name)
                         ? Form
                         : Form->findChild<QWidget*>(QLatin1String(height.Name));
        if (!w) continue;
        QFont font = w->font();
        UseEmbeddedFaceAlone(font);
        FitFontToCellHeight(font, height.Pixels);
        w->setFont(font);
    }
}

}  // namespace

void FitFontToCellHeight(QFont& Font, int CellHeight) {
    // Start from the largest size that may fit, and check it on the font itself: hinted faces may
    // round their metrics otherwise, and near a rounding edge only the font can tell. Mostly the
    // first size checked is the one that fits, and its engine is the one the control uses.
    const FaceShape shape = ShapeOf(Font, CellHeight);
    int pixels = std::max(1, CellHeight);
    while (pixels > 1 && LeastLineHeight(shape, pixels) > CellHeight) --pixels;
    Font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(Font).height() > CellHeight) Font.setPixelSize(--pixels);
}

void ApplyMainFormFont(QWidget* Form) {
    QFont font(QString::fromLatin1(MAIN_FORM_FAMILY));
    FitFontToCellHeight(font, MAIN_FORM_HEIGHT);
    Form->setFont(font);
}

void ApplyMainFormFontSizes(QWidget* Form) { Apply(Form, MAIN_FORM_HEIGHTS); }
void ApplyMsgFormFontSizes(QWidget* Form) { Apply(Form, MSG_FORM_HEIGHTS); }
