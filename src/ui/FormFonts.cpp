#include "FormFonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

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

template <std::size_t N>
void Apply(QWidget* Form, const CellHeight (&Heights)[N]) {
    for (const CellHeight& height : Heights) {
        QWidget* w = Form->objectName() == QLatin1String(height.Name)
                         ? Form
                         : Form->findChild<QWidget*>(QLatin1String(height.Name));
        if (!w) continue;
        QFont font = w->font();
        FitFontToCellHeight(font, height.Pixels);
        w->setFont(font);
    }
}

}  // namespace

void FitFontToCellHeight(QFont& Font, int CellHeight) {
    // A line's height grows in proportion to the pixel size, so one measurement gives the size;
    // the checks after it only absorb the rounding of the font's metrics.
    Font.setPixelSize(CellHeight);
    const qreal line = QFontMetricsF(Font).height();
    if (line <= CellHeight) return;
    int pixels = std::max(1, static_cast<int>(CellHeight * CellHeight / line));
    Font.setPixelSize(pixels + 1);
    if (QFontMetrics(Font).height() <= CellHeight) return;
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
