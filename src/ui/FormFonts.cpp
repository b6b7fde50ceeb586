#include "FormFonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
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

// Ascent and descent per pixel of font size, as the first measurement of a face gave them.
struct FaceShape {
    qreal Ascent, Descent;
};

// Each font size means a font engine of its own, and each engine costs a font configuration
// lookup; so a face is measured once, at the first height asked of it, and later heights are
// worked out from that.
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

// The line height that the font's metrics will give at Pixels: ascent and descent each rounded
// to whole pixels, as QFontMetrics does.
int ExpectedLineHeight(const FaceShape& Shape, int Pixels) {
    return static_cast<int>(std::lround(Shape.Ascent * Pixels)) +
           static_cast<int>(std::lround(Shape.Descent * Pixels));
}

// A face made for these very texts holds every glyph they need, so no other font is merged in;
// that spares a second engine and a fallback search for each script of the text.
void UseEmbeddedFaceAlone(QFont& Font) {
    const QString embedded = InstallEmbeddedCjkFont();
    if (!embedded.isEmpty() &&
        QFont::substitute(Font.family()).compare(embedded, Qt::CaseInsensitive) == 0)
        Font.setStyleStrategy(QFont::NoFontMerging);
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
    const QString key = FaceKey(Font);
    auto known = MeasuredFaces().constFind(key);
    if (known == MeasuredFaces().constEnd()) {
        Font.setPixelSize(CellHeight);
        const QFontMetricsF metrics(Font);
        known = MeasuredFaces().insert(
            key, {metrics.ascent() / CellHeight, metrics.descent() / CellHeight});
    }
    // The largest size whose line, as the measured shape predicts it, fits the height.
    int pixels = std::max(1, CellHeight);
    while (pixels > 1 && ExpectedLineHeight(*known, pixels) > CellHeight) --pixels;
    // The prediction is checked on the font itself, since hinted faces may round their metrics
    // otherwise; only an engine that is used anyway is made, unless the prediction was too big.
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
