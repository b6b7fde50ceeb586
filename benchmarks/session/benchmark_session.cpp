// A session with the real window against the simulated module pacing both directions at 9600 baud:
// the time from the OPEN click to the paint that shows the parameters read, and from the SET click
// to the paint of the message dialog, each beside the line's own limit (the frames' bytes at
// 10 bits a byte and 100 ms of silence per reply), and the CPU the idle connected window spends on
// its presence check. Each figure is the median of individual runs, with the spread. Offscreen
// unless QT_QPA_PLATFORM says otherwise (xvfb-run with QT_QPA_PLATFORM=xcb for an X display).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <iostream>

#include "IndividualRuns.h"
#include "PacedSimulator.h"
#include "PaintWatch.h"
#include "UMainForm.h"
#include "protocol.h"

namespace {

constexpr int OPEN_RUNS = 30;
constexpr int SET_RUNS = 40;
constexpr int IDLE_SECONDS = 20;

// A block that differs from the default one in every field, so that showing it repaints the panel.
const QByteArray MODULE_BLOCK = QByteArray::fromHex("05030506060302030A1B2C3D1234");

void Settle(int Milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The simulator on its own pseudo-terminal, linked as COM1 in a private ports directory, and the
// window that talks to it.
class Session {
public:
    Session() : FSim({"--block", QString::fromLatin1(MODULE_BLOCK.toHex())}) {
        FWindow = std::make_unique<TfrmMain>();
        FWindow->show();
        Settle(500);  // mapped, exposed and painted
    }
    ~Session() { FWindow.reset(); }
    template <class T = QWidget>
    T* Find(const char* Name) const {
        return FWindow->findChild<T*>(QString::fromLatin1(Name));
    }
    void Click(const char* Name) { Find<QAbstractButton>(Name)->click(); }
    bool Open() const { return Find<QAbstractButton>("btnOpen")->text() == "CLOSE"; }
    bool Identified() const {
        return Find<QWidget>("lblStatus")->property("text").toString() == "Device Found!";
    }
    bool ShowsModuleBlock() const {
        TModuleParams shown{};
        FWindow->CollectParams(shown);
        return ParamsToBytes(shown) == MODULE_BLOCK;
    }
    bool InWindow(const QWidget* Widget) const { return Widget->window() == FWindow.get(); }
    // The identify reply as the simulator sends it: model, "_", three characters, version, CR LF.
    int IdentifyReplyBytes() const {
        return int(Find<QLineEdit>("edtModel")->text().size() + 1 + 3 +
                   Find<QLineEdit>("edtVer")->text().size() + 2);
    }
    TfrmMain& Window() { return *FWindow; }

private:
    PacedSimulator FSim;
    std::unique_ptr<TfrmMain> FWindow;
};

Session* Current = nullptr;

void BM_OpenToParametersShown(benchmark::State& State) {
    Session& s = *Current;
    PaintWatch watch;
    int identifyBytes = 0;
    for (auto _ : State) {
        if (s.Open()) s.Click("btnOpen");  // CLOSE: the panel shows the default block again
        Settle(50);
        watch.Arm([&s](QWidget* w) { return s.InWindow(w) && s.ShowsModuleBlock(); });
        s.Click("btnOpen");
        const double seconds = watch.Wait();
        if (!s.Identified() || seconds < 0) {
            State.SkipWithError("the parameters were not shown");
            return;
        }
        identifyBytes = s.IdentifyReplyBytes();
        State.SetIterationTime(seconds);
        const int bytes = CMD_IDENTIFY.size() + identifyBytes + CMD_READ.size() + PARAMS_SIZE + 2;
        const double limit = bytes * BYTE_SECONDS + 2 * SILENCE_SECONDS;
        State.counters["ratio"] = seconds / limit;
        State.counters["line_limit_ms"] = limit * 1000.0;
    }
}

void BM_SetToDialogShown(benchmark::State& State) {
    Session& s = *Current;
    if (!s.Open()) s.Click("btnOpen");
    PaintWatch watch;
    const double limit = (CMD_WRITE.size() + PARAMS_SIZE + 4) * BYTE_SECONDS + SILENCE_SECONDS;
    for (auto _ : State) {
        Settle(50);
        QDialog* shown = nullptr;
        watch.Arm(
            [&shown](QWidget* w) {
                if (!w->window()->inherits("TfrmMsg")) return false;
                shown = qobject_cast<QDialog*>(w->window());
                return true;
            },
            [&shown] {
                if (shown) QTimer::singleShot(0, shown, &QDialog::accept);
            });
        s.Click("btnSet");  // returns once the dialog has been closed
        const double seconds = watch.Wait(0);
        if (seconds < 0) {
            State.SkipWithError("no dialog");
            return;
        }
        State.SetIterationTime(seconds);
        State.counters["ratio"] = seconds / limit;
        State.counters["line_limit_ms"] = limit * 1000.0;
    }
}

// The connected, identified window left alone: the presence check ticks every 2 s.
void BM_IdlePresenceCheckCpu(benchmark::State& State) {
    Session& s = *Current;
    if (!s.Open()) s.Click("btnOpen");
    QTimer* timer = s.Window().findChild<QTimer*>(QStringLiteral("Timer1"));
    int ticks = 0;
    QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    double cpu = 0;
    for (auto _ : State) {
        const double start = ProcessCpuSeconds();
        Settle(IDLE_SECONDS * 1000);
        cpu = ProcessCpuSeconds() - start;
    }
    if (!s.Identified()) State.SkipWithError("the module was lost while idle");
    State.counters["cpu_ms"] = cpu * 1000.0;
    State.counters["cpu_percent_of_core"] = cpu / IDLE_SECONDS * 100.0;
    State.counters["ticks"] = ticks;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef Q_OS_WIN  // a Windows build carries the windows platform only
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    IndividualRuns(
        benchmark::RegisterBenchmark("BM_OpenToParametersShown", BM_OpenToParametersShown),
        OPEN_RUNS);
    IndividualRuns(benchmark::RegisterBenchmark("BM_SetToDialogShown", BM_SetToDialogShown),
                   SET_RUNS);
    benchmark::RegisterBenchmark("BM_IdlePresenceCheckCpu", BM_IdlePresenceCheckCpu)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    Session session;
    Current = &session;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "ratio: time to the paint that shows the result over the line limit, goal at "
                 "most 1.05; idle presence check goal: under 0.5 % of one core\n";
    return 0;
}
