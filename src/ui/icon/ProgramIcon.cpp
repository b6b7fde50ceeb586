#include "ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

class TProgramIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& Size, QIcon::Mode, QIcon::State) override {
        if (Size.isEmpty()) return {};
        // The smallest picture that is at least as large, or else the largest, scaled to fit.
        QImage picture = EmbeddedProgramIcon128();
        if (Size.width() <= 48 && Size.height() <= 48) picture = EmbeddedProgramIcon48();
        if (picture.size() != Size)
            picture = picture.scaled(Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return QPixmap::fromImage(picture);
    }

    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode,
               QIcon::State State) override {
        Painter->drawPixmap(Rect, pixmap(Rect.size(), Mode, State));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The sizes that title bars, task bars and task switchers show. A platform takes every
        // size offered at once (X keeps them all in a window property), so the 256 pixel picture
        // of the package's icon, which would cost a quarter of a megabyte, stays out.
        return {QSize(48, 48), QSize(128, 128)};
    }

    QIconEngine* clone() const override { return new TProgramIconEngine; }
    QString key() const override { return QStringLiteral("TProgramIconEngine"); }
};

}  // namespace

QIcon ProgramIcon() { return QIcon(new TProgramIconEngine); }
