#include "TShape.h"

#include <QPainter>
#include <algorithm>

TShape::TShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::SetBrushColor(const QColor& Color) {
    FBrushColor = Color;
    update();
}

void TShape::SetPenColor(const QColor& Color) {
    FPenColor = Color;
    update();
}

void TShape::SetPenWidth(int Width) {
    FPenWidth = std::max(0, Width);
    update();
}

QRect TShape::CircleRect() const {
    // The outline is centred on the rectangle's edge, so the circle shrinks by the pen width.
    const int inset = FPenWidth / 2;
    const int drawn = std::max(FPenWidth, 1);
    const int w = width() - drawn;
    const int h = height() - drawn;
    const int side = std::max(0, std::min(w, h));
    return QRect(inset + (w - side) / 2, inset + (h - side) / 2, side, side);
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(FPenColor);
    pen.setWidth(FPenWidth);
    painter.setPen(pen);
    painter.setBrush(FBrushColor);
    const QRect r = CircleRect();
    // Antialiased one-pixel lines sit on pixel centres.
    painter.drawEllipse(QRectF(r).translated(0.5, 0.5));
}
