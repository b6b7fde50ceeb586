// The forms are laid out at 96 pixels per inch with fonts given by their height in pixels: the
// height of a line of text (the character cell), which is what the labels' heights are made for.
// Designer files cannot hold that (they store points), so the .ui files name family, weight and
// underline, and the heights are applied here, after setupUi, from one table per form. Each font
// gets the largest pixel size whose line fits the height, whatever family stands in for the named
// one on this system; a face is measured once, from the engine of its likely size, and its sizes
// are worked out from that. The main form's own font is set before setupUi instead, so that its
// many controls are made with it rather than told of a change one by one.
#pragma once

class QFont;
class QWidget;

// Before setupUi: the main form's font, which its controls inherit.
void ApplyMainFormFont(QWidget* Form);
// After setupUi: the controls with fonts of their own.
void ApplyMainFormFontSizes(QWidget* Form);
void ApplyMsgFormFontSizes(QWidget* Form);

// Font with the largest pixel size whose line height is at most CellHeight pixels. A face whose
// hinting rounds its metrics unevenly may get a pixel less; its line never exceeds CellHeight.
void FitFontToCellHeight(QFont& Font, int CellHeight);
