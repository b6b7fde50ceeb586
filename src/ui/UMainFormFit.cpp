// The window on a screen too small for it (a high scale, a small screen): its fixed layout stays
// as it is, inside a scrolling area the size of the screen's work area, so that its title bar, its
// status and its links can all be reached. Where the window fits, nothing changes.
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "UMainForm.h"

namespace {

// What the window manager adds around the client area, as far as it can be known before the
// window is shown: the title bar and the borders.
QSize FrameAllowance(const QWidget* Window) {
    const QStyle* Style = Window->style();
    const int border = Style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, Window);
    const int title = Style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
    return {2 * border, title + 2 * border};
}

}  // namespace

void TfrmMain::FitInto(const QRect& WorkArea) {
    const QSize Designed = FContent ? FContent->size() : size();
    const QSize Free = WorkArea.size() - FrameAllowance(this);
    if (Designed.width() <= Free.width() && Designed.height() <= Free.height()) return;
    if (!FContent) {
        // The controls move, as they are, onto a page of the designed size inside the area.
        // Moving a control to another parent takes it out of the tab order: kept and set again.
        QList<QWidget*> Order;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) Order << w;
        FContent = new QWidget;
        FContent->setObjectName(QStringLiteral("scrolledForm"));
        FContent->setFixedSize(Designed);
        for (QObject* Child : children()) {
            auto* Control = qobject_cast<QWidget*>(Child);
            if (!Control || Control->isWindow()) continue;
            const QRect Place = Control->geometry();
            Control->setParent(FContent);
            Control->setGeometry(Place);
            Control->show();
        }
        for (qsizetype i = 1; i < Order.size(); ++i) setTabOrder(Order[i - 1], Order[i]);
        FScroll = new QScrollArea(this);
        FScroll->setObjectName(QStringLiteral("formScroll"));
        FScroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from control to control, as before
        FScroll->setFrameShape(QFrame::NoFrame);
        FScroll->setWidgetResizable(false);
        FScroll->setWidget(FContent);
        // The page keeps the window's own background.
        FScroll->viewport()->setBackgroundRole(QPalette::Window);
        FContent->setBackgroundRole(QPalette::Window);
        auto* Whole = new QVBoxLayout(this);  // the area fills the window
        Whole->setContentsMargins(0, 0, 0, 0);
        Whole->addWidget(FScroll);
        FScroll->show();  // also when the window is already shown
    }
    const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for the scroll bars the area needs, within the work area.
    QSize Shown = Designed;
    if (Shown.height() > Free.height()) Shown = {Shown.width() + Bar, Free.height()};
    if (Shown.width() > Free.width())
        Shown = {Free.width(), qMin(Shown.height() + Bar, Free.height())};
    setFixedSize(Shown);
    move(WorkArea.topLeft() +
         QPoint((WorkArea.width() - Shown.width() - FrameAllowance(this).width()) / 2, 0));
}
