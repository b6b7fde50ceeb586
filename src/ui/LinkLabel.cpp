/*
 * Emits clicked directly on a left-button release, or through the event loop when Activate asks
 * for it.
 */
#include "LinkLabel.h"

#include <QMetaObject>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void LinkLabel::Activate() {
    QMetaObject::invokeMethod(this, &LinkLabel::clicked, Qt::QueuedConnection);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Dragging off the label before the release cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}
