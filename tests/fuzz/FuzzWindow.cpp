/*
 * Keeps one window alive for the whole process and drives it without a user. Actions run inside it
 * while a timer answers modal dialogs that would otherwise block. A broken property aborts, which
 * the fuzzer records as a crash.
 */
#include "FuzzWindow.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "TApplication.h"
#include "UMainForm.h"
#include "UMsg.h"

TfrmMain& FuzzWindow() {
    static TfrmMain* Window = [] {
        // Qt reads the platform when the application is constructed, so this comes first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pelliwend-fuzz";
        static char* argv[] = {name, nullptr};
        new TApplication(argc, argv);
        auto* window = new TfrmMain;
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) FuzzCheck(false, "the window is shown");
        return window;
    }();
    return *Window;
}

// The timer fires inside the dialog's own event loop; with several dialogs, the last text wins.
QString DialogDuring(void (*Action)(TfrmMain&)) {
    QString text;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&text] {
        if (auto* dialog = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget())) {
            text = dialog->lblMsg()->text();
            dialog->accept();
        }
    });
    closer.start();
    Action(FuzzWindow());
    return text;
}

void FuzzCheck(bool Holds, const char* What) {
    if (Holds) return;
    std::fprintf(stderr, "property broken: %s\n", What);
    std::abort();
}
