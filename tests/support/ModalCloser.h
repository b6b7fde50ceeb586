// Closes the modal dialogs and message boxes that the code under test opens, and records what they
// showed. It watches for as long as it exists: DelayMs after a modal window is shown (once its own
// event loop runs) it lets the inspector (if any) see the widget, records its class, title and
// text, and closes it (accept() for a dialog, close() otherwise).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QEventLoop;

struct SeenModal {
    QString ClassName;  // "TfrmMsg", "QMessageBox", ...
    QString Title;      // the window title
    QString Text;       // a message box's text, else the non-empty texts of its labels, one a line
};

class ModalCloser : public QObject {
    Q_OBJECT

public:
    explicit ModalCloser(int DelayMs = 0);
    ~ModalCloser() override;

    // Runs on each modal widget before it is closed, for checks of its look.
    void SetInspector(std::function<void(QWidget*)> Inspect);

    const QList<SeenModal>& Seen() const { return FSeen; }
    int Count() const { return FSeen.size(); }

    // Processes events until at least Count modal widgets have been closed; false after TimeoutMs.
    bool WaitForCount(int Count, int TimeoutMs = 10000);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CloseModal(QWidget* Modal);

    int FDelayMs;
    std::function<void(QWidget*)> FInspect;
    QList<SeenModal> FSeen;
    QEventLoop* FWaiting = nullptr;
    int FWaitingFor = 0;
};
