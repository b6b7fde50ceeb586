// A session with the real window against the simulated module pacing at 9600 baud: the time from
// the OPEN click to the parameters shown and from the SET click to the dialog shown, each beside
// the line's own limit (the frames' bytes at 10 bits a byte, 100 ms of silence per reply, and for
// OPEN the 10 ms pause after opening), and the CPU the idle connected window spends on its presence
// check.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <iostream>

#include "PacedSimulator.h"
#include "UMainForm.h"
#include "protocol.h"

namespace {

constexpr double OPEN_PAUSE_SECONDS = 0.010;
constexpr int IDLE_SECONDS = 20;

void Settle(int Milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Notes when a message dialog is shown and accepts it right away.
class DialogWatch : public QObject {
public:
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    void Arm() {
        FShownAfter = -1;
        FClock.start();
    }
    double ShownAfter() const { return FShownAfter; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && Watched->inherits("TfrmMsg")) {
            if (FShownAfter < 0) FShownAfter = double(FClock.nsecsElapsed()) * 1e-9;
            QTimer::singleShot(0, static_cast<QDialog*>(Watched), &QDialog::accept);
        }
        return false;
    }

private:
    QElapsedTimer FClock;
    double FShownAfter = -1;
};

// The simulator on its own pseudo-terminal, linked as COM1 in a private ports directory, and the
// window that talks to it.
class Session {
public:
    Session() {
        FWindow = std::make_unique<TfrmMain>();
        FWindow->show();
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

void SetRatio(benchmark::State& State, double Wall, double Limit) {
    State.counters["line_limit_ms"] = Limit * 1000.0;
    if (State.iterations() > 0) State.counters["ratio"] = Wall / double(State.iterations()) / Limit;
}

void BM_OpenToParametersShown(benchmark::State& State) {
    Session& s = *Current;
    double wall = 0;
    int identifyBytes = 0;
    for (auto _ : State) {
        if (s.Open()) s.Click("btnOpen");
        Settle(50);
        QElapsedTimer clock;
        clock.start();
        // The handler returns once the read block is shown (and the presence check started).
        s.Click("btnOpen");
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        if (!s.Identified()) {
            State.SkipWithError("the module was not identified");
            return;
        }
        identifyBytes = s.IdentifyReplyBytes();
        State.SetIterationTime(seconds);
        wall += seconds;
    }
    const int bytes = CMD_IDENTIFY.size() + identifyBytes + CMD_READ.size() + PARAMS_SIZE + 2;
    SetRatio(State, wall, bytes * BYTE_SECONDS + 2 * SILENCE_SECONDS + OPEN_PAUSE_SECONDS);
}

void BM_SetToDialogShown(benchmark::State& State) {
    Session& s = *Current;
    if (!s.Open()) s.Click("btnOpen");
    DialogWatch watch;
    double wall = 0;
    for (auto _ : State) {
        Settle(50);
        watch.Arm();
        s.Click("btnSet");
        if (watch.ShownAfter() < 0) {
            State.SkipWithError("no dialog");
            return;
        }
        State.SetIterationTime(watch.ShownAfter());
        wall += watch.ShownAfter();
    }
    const int bytes = PARAMS_SIZE + CMD_WRITE.size() + 4;  // the reply: "OK" CR LF
    SetRatio(State, wall, bytes * BYTE_SECONDS + SILENCE_SECONDS);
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

BENCHMARK(BM_OpenToParametersShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SetToDialogShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_IdlePresenceCheckCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    Session session;
    Current = &session;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "ratio: mean time over the line limit, goal at most 1.10; "
                 "idle presence check goal: under 0.5 % of one core\n";
    return 0;
}
