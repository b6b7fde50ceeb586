// A circle shape: the largest circle that fits the widget, centred, filled with the brush colour
// and outlined with the pen colour. A pen width of 0 draws a one-pixel outline, as a cosmetic pen
// does.
#pragma once

#include <QColor>
#include <QWidget>

class TShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ BrushColor WRITE SetBrushColor)
    Q_PROPERTY(QColor penColor READ PenColor WRITE SetPenColor)
    Q_PROPERTY(int penWidth READ PenWidth WRITE SetPenWidth)

public:
    explicit TShape(QWidget* parent = nullptr);

    QColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(const QColor& Color);
    QColor PenColor() const { return FPenColor; }
    void SetPenColor(const QColor& Color);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int Width);

    // The circle's bounding square in widget coordinates.
    QRect CircleRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QColor FBrushColor = Qt::white;
    QColor FPenColor = Qt::black;
    int FPenWidth = 1;
};
