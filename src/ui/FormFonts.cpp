#include "FormFonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

namespace {

struct CellHeight {
    const char* Name;  // objectName; widgets without an entry inherit their parent's font
    int Pixels;
};

constexpr CellHeight MAIN_FORM_HEIGHTS[] = {
    {"TfrmMain", 13}, {"Label15", 29}, {"Label16", 19}, {"Label21", 16},
    {"Label14", 19},  {"Label22", 16}, {"Label23", 16},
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
    for (int pixels = CellHeight; pixels > 1; --pixels) {
        Font.setPixelSize(pixels);
        if (QFontMetrics(Font).height() <= CellHeight) return;
    }
    Font.setPixelSize(1);
}

void ApplyMainFormFontSizes(QWidget* Form) { Apply(Form, MAIN_FORM_HEIGHTS); }
void ApplyMsgFormFontSizes(QWidget* Form) { Apply(Form, MSG_FORM_HEIGHTS); }
