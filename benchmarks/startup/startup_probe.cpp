// One start of a window for benchmark_startup. At the end of its window's first paint it writes
//   shown <resident kB> <monotonic ns at main> <process CPU ns>
// to stdout and ends. Built four ways:
//   PROBE_PROGRAM  the program itself: its own main() (src/app/main.cpp or src/bench/main.cpp) is
//                  compiled in under another name and run unchanged, so the probe starts exactly
//                  as the program does;
//   PROBE_TEXT     a Qt Widgets window with one line of text;
//   (neither)      a bare Qt Widgets window.
// The reference windows take their size from the command line (default 615 x 674, the
// configuration window's), so that each program is set beside windows of its own size.
#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef PROBE_PROGRAM
// The program's own main, renamed; it runs after the probe has noted the time.
#define main ProgramMain
#include PROBE_PROGRAM
#undef main
#endif

namespace {

long long Nanoseconds(clockid_t Clock) {
    timespec now{};
    clock_gettime(Clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

const long long MAIN_NS = Nanoseconds(CLOCK_MONOTONIC);

long ResidentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Where the resident memory lies, for a look at what a window costs: with
// STARTUP_PROBE_SMAPS=file, the process's mappings and the heap's figures go to the file when the
// probe reports.
void WriteMemoryMap() {
    const char* path = std::getenv("STARTUP_PROBE_SMAPS");
    if (!path || !*path) return;
    QFile out(QString::fromLocal8Bit(path));
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!out.open(QIODevice::WriteOnly) || !smaps.open(QIODevice::ReadOnly)) return;
    out.write(smaps.readAll());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly)) out.write("thread " + name.readAll());
    }
    const struct mallinfo2 heap = mallinfo2();
    out.write(QStringLiteral("heap arena %1 mmapped %2 in use %3 free %4 top %5\n")
                  .arg(heap.arena)
                  .arg(heap.hblkhd)
                  .arg(heap.uordblks)
                  .arg(heap.fordblks)
                  .arg(heap.keepcost)
                  .toLatin1());
}

// Reports the end of the first paint of the first top-level widget that paints, once, and ends
// the event loop.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Paint || FDone || !Watched->isWidgetType() ||
            !static_cast<QWidget*>(Watched)->isWindow())
            return false;
        FDone = true;
        // After this paint (its children's paints and the flush among it) has been handled.
        QTimer::singleShot(0, [] {
            std::printf("shown %ld %lld %lld\n", ResidentKilobytes(), MAIN_NS,
                        Nanoseconds(CLOCK_PROCESS_CPUTIME_ID));
            WriteMemoryMap();
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool FDone = false;
};

#ifdef PROBE_PROGRAM
// Watches every application object the program makes (the bench makes a plain one first to read
// its command line), from the end of its construction.
void WatchApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) return;
    auto* watch = new FirstPaint;
    watch->setParent(app);
    app->installEventFilter(watch);
}
Q_COREAPP_STARTUP_FUNCTION(WatchApplication)
#endif

}  // namespace

int main(int argc, char** argv) {
    (void)MAIN_NS;
#ifdef PROBE_PROGRAM
    return ProgramMain(argc, argv);
#else
    const int width = argc > 2 ? std::atoi(argv[1]) : 615;
    const int height = argc > 2 ? std::atoi(argv[2]) : 674;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pelliwend"));
    window.setFixedSize(width, height);
#ifdef PROBE_TEXT
    QLabel text(QStringLiteral("Device Not Found !"), &window);
    text.move(8, 8);
#endif
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    return app.exec();
#endif
}
