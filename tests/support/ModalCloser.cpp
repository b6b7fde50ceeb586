/*
 * An application-wide event filter notices modal windows as they are shown and schedules
 * CloseModal through a timer, so a blocking exec() in the code under test can end without a user.
 * CloseModal appends to FSeen and, through FWaiting and FWaitingFor, wakes a WaitForCount in
 * progress. qApp must exist from construction through destruction.
 */
#include "ModalCloser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

ModalCloser::ModalCloser(int DelayMs) : FDelayMs(DelayMs) { qApp->installEventFilter(this); }

ModalCloser::~ModalCloser() { qApp->removeEventFilter(this); }

void ModalCloser::SetInspector(std::function<void(QWidget*)> Inspect) {
    FInspect = std::move(Inspect);
}

bool ModalCloser::WaitForCount(int Count, int TimeoutMs) {
    if (FSeen.size() >= Count) return true;
    QEventLoop loop;
    FWaiting = &loop;
    FWaitingFor = Count;
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop lives on this stack frame, so the pointer must be cleared before a later CloseModal
    // could call quit() on it.
    FWaiting = nullptr;
    return FSeen.size() >= Count;
}

bool ModalCloser::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(Watched);
        // The timer runs once the modal window's own event loop does.
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(FDelayMs, this,
                               [this, modal = QPointer<QWidget>(widget)] { CloseModal(modal); });
    }
    return false;
}

void ModalCloser::CloseModal(QWidget* Modal) {
    // The QPointer is null if the window was destroyed during the delay. A window shown twice
    // queues two calls, and the second finds it hidden.
    if (!Modal || !Modal->isVisible()) return;
    if (FInspect) FInspect(Modal);

    SeenModal seen;
    seen.ClassName = QString::fromLatin1(Modal->metaObject()->className());
    seen.Title = Modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
        seen.Text = box->text();
    } else {
        QStringList texts;
        for (const QLabel* label : Modal->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        seen.Text = texts.join(QLatin1Char('\n'));
    }
    // Recorded before closing, since closing may destroy the window.
    FSeen << seen;

    if (auto* dialog = qobject_cast<QDialog*>(Modal))
        dialog->accept();
    else
        Modal->close();
    if (FWaiting && FSeen.size() >= FWaitingFor) FWaiting->quit();
}
