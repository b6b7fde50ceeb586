// The look of the printed manual: paper, margins, fonts and colours. Sizes are in points and
// millimetres; ManualStyle converts them into the units of the device the manual is laid out for.
#pragma once

#include <QColor>
#include <QString>

struct ManualStyle {
    explicit ManualStyle(int Dpi) : Dpi(Dpi) {}

    int Dpi;

    // Lengths drawn directly on the page, in device units.
    double Pt(double Points) const { return Points * Dpi / 72.0; }
    // Lengths in text formats (margins, indents, padding, borders): the text layout takes these in
    // pixels of a 96 dpi screen and scales them to the device itself.
    double Fmt(double Points) const { return Points * 96.0 / 72.0; }
    double Mm(double Millimetres) const { return Millimetres * Dpi / 25.4; }

    // A4 with room for the running head and the page number.
    double PageWidthMm = 210;
    double PageHeightMm = 297;
    double LeftMm = 24;
    double RightMm = 22;
    double TopMm = 26;
    double BottomMm = 24;
    double HeadOffsetMm = 14;  // baseline of the running head, from the top edge
    double FootOffsetMm = 13;  // baseline of the page number, from the bottom edge

    QString BodyFamily = QStringLiteral("DejaVu Serif");
    QString HeadingFamily = QStringLiteral("DejaVu Sans");
    QString MonoFamily = QStringLiteral("DejaVu Sans Mono");
    double BodyPt = 10.5;
    double MonoPt = 9;
    double SmallPt = 8.5;
    double TitlePt = 30;
    double ChapterPt = 17;
    double SectionPt = 12.5;
    double SubsectionPt = 11;

    QColor Ink = QColor(0x22, 0x22, 0x22);
    QColor Accent = QColor(0x1F, 0x4E, 0x79);
    QColor Muted = QColor(0x6B, 0x6B, 0x6B);
    QColor Rule = QColor(0xB8, 0xC7, 0xD6);
    QColor CodeBackground = QColor(0xF2, 0xF4, 0xF7);
    QColor TableHeader = QColor(0xE1, 0xEA, 0xF3);
    QColor NoteBar = QColor(0x5B, 0x8D, 0xBE);

    // Largest share of the text width that a picture takes.
    double PictureWidthShare = 0.62;
};
