// One start of a window for benchmark_startup, at whose first paint it writes "shown <resident kB>" to
// stdout and ends. Built three ways:
//   PROBE_PELLIWEND  the application object and the main window exactly as the program makes them;
//   PROBE_TEXT       a Qt Widgets window of the same size with one line of text;
//   (neither)        a bare Qt Widgets window of the same size.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#ifdef PROBE_PELLIWEND
#include "TApplication.h"
#include "UMainForm.h"
#endif

namespace {

long ResidentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Reports the first paint of the watched window, once.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* Window) : FWindow(Window) { Window->installEventFilter(this); }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FWindow && Event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            // After this paint has been handled, so that its cost is counted.
            QTimer::singleShot(0, [] {
                std::printf("shown %ld\n", ResidentKilobytes());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* FWindow;
    bool FDone = false;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef PROBE_PELLIWEND
    TApplication app(argc, argv);
    TfrmMain window;
#else
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pelliwend"));
    window.setFixedSize(615, 674);
#ifdef PROBE_TEXT
    QLabel text(QStringLiteral("Device Not Found !"), &window);
    text.move(8, 8);
#endif
#endif
    FirstPaint watch(&window);
    window.show();
    return app.exec();
}
