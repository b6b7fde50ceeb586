#include "ModalCloser.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>

ModalCloser::ModalCloser(int PollMs) {
    connect(&FTimer, &QTimer::timeout, this, &ModalCloser::Poll);
    FTimer.start(PollMs);
}

void ModalCloser::SetInspector(std::function<void(QWidget*)> Inspect) {
    FInspect = std::move(Inspect);
}

bool ModalCloser::WaitForCount(int Count, int TimeoutMs) {
    QDeadlineTimer deadline(TimeoutMs);
    while (FSeen.size() < Count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return FSeen.size() >= Count;
}

void ModalCloser::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (FInspect) FInspect(modal);

    SeenModal seen;
    seen.ClassName = QString::fromLatin1(modal->metaObject()->className());
    seen.Title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.Text = box->text();
    } else {
        QStringList texts;
        for (const QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        seen.Text = texts.join(QLatin1Char('\n'));
    }
    FSeen << seen;

    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->accept();
    else
        modal->close();
}
