/*
 * Turns clicks, keys and calls to Activate into the one clicked signal. A mouse click emits it
 * directly, while keys go through Activate, which queues it. Setting the text and polishing run in
 * QLabel under a guard that suspends the focus policy.
 */
#include "LinkLabel.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

// The label takes no focus while this lives, unless it has the focus now (then its document
// stays).
class TakingNoFocus {
public:
    // A null FLabel tells the destructor that there is nothing to restore.
    explicit TakingNoFocus(QWidget* Label)
        : FLabel(Label->hasFocus() ? nullptr : Label), FPolicy(Label->focusPolicy()) {
        if (FLabel) FLabel->setFocusPolicy(Qt::NoFocus);
    }
    ~TakingNoFocus() {
        if (FLabel) FLabel->setFocusPolicy(FPolicy);
    }
    TakingNoFocus(const TakingNoFocus&) = delete;
    TakingNoFocus& operator=(const TakingNoFocus&) = delete;

private:
    QWidget* FLabel;
    Qt::FocusPolicy FPolicy;
};

}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::setText(const QString& Text) {
    const TakingNoFocus unfocusable(this);
    QLabel::setText(Text);
}

bool LinkLabel::event(QEvent* Event) {
    if (Event->type() != QEvent::Polish) return QLabel::event(Event);
    // Lives until the base class has handled the event, so the policy returns only afterwards.
    const TakingNoFocus unfocusable(this);
    return QLabel::event(Event);
}

void LinkLabel::Activate() {
    // Qt drops the queued call if the label is destroyed first.
    QMetaObject::invokeMethod(this, &LinkLabel::clicked, Qt::QueuedConnection);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Releasing the button outside the label cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (Event->modifiers() == Qt::NoModifier || Event->modifiers() == Qt::KeypadModifier) {
                // A key held down activates once; its repeats are swallowed.
                if (!Event->isAutoRepeat()) Activate();
                return;
            }
            break;
        default:
            break;
    }
    QLabel::keyPressEvent(Event);
}

void LinkLabel::paintEvent(QPaintEvent* Event) {
    QLabel::paintEvent(Event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // Limits the frame to the text's size: contents of 200 x 20 with a hint of 80 x 16 give a
    // frame of 79 x 15.
    frame.rect = contentsRect()
                     .intersected(QRect(contentsRect().topLeft(), sizeHint()))
                     .adjusted(0, 0, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}
