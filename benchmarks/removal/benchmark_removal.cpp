// How soon the real window shows a module that has gone away. The simulator (pacing at 9600 baud,
// linked as COM1 in a private ports directory) is told on its standard input to hang its line up,
// as a pulled cable does; the clock runs from that command to the paint of the gray lamp, which
// comes with the status and the disabled panel. The simulator brings a new device back after each
// run, and the window opens it again. Beside it, a module that merely stops answering: only the
// presence check every 2 s can tell that, so the time from the silence to the same paint is 0.5
// to 2.5 s. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <iostream>

#include "IndividualRuns.h"
#include "PacedSimulator.h"
#include "PaintWatch.h"
#include "TShape.h"
#include "UMainForm.h"

namespace {

constexpr int REMOVAL_RUNS = 40;
constexpr int SILENCE_RUNS = 8;
constexpr double GOAL_SECONDS = 0.300;
const QColor LAMP_CLOSED{0x80, 0x80, 0x80};

void Settle(int Milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The simulator with its control commands on standard input.
class ControlledSimulator : public PacedSimulator {
public:
    ControlledSimulator() : PacedSimulator({"--control"}) {}

    void Send(const QByteArray& Command) {
        Process().write(Command + '\n');
        Process().waitForBytesWritten(1000);
    }
    // Processes events until the simulator has printed a line that starts with Prefix.
    bool WaitForLine(const QByteArray& Prefix, int TimeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < TimeoutMs) {
            while (Process().canReadLine())
                if (Process().readLine().startsWith(Prefix)) return true;
            Settle(5);
        }
        return false;
    }
};

class Session {
public:
    Session() {
        FWindow = std::make_unique<TfrmMain>();
        FWindow->show();
        Settle(500);  // mapped, exposed and painted
    }
    template <class T = QWidget>
    T* Find(const char* Name) const {
        return FWindow->findChild<T*>(QString::fromLatin1(Name));
    }
    bool Identified() const { return Find<QLabel>("lblStatus")->text() == "Device Found!"; }
    // OPEN (after CLOSE if the port is still open) until the module is identified.
    bool OpenIdentified() {
        auto* open = Find<QAbstractButton>("btnOpen");
        if (open->text() == "CLOSE") open->click();
        open->click();
        return Identified();
    }
    bool IsLamp(const QWidget* Widget) const {
        return Widget == Find<TShape>("shpLight") &&
               Find<TShape>("shpLight")->BrushColor() == LAMP_CLOSED;
    }
    ControlledSimulator& Sim() { return FSim; }

private:
    ControlledSimulator FSim;  // before the window, whose port mapping sees its link
    std::unique_ptr<TfrmMain> FWindow;
};

Session* Current = nullptr;

// One run: the module identified, then Cause; the time to the paint of the gray lamp.
template <class Cause>
void TimeUntilLostShown(benchmark::State& State, Cause Make) {
    Session& s = *Current;
    PaintWatch watch;
    for (auto _ : State) {
        if (!s.OpenIdentified()) {
            State.SkipWithError("the module was not identified");
            return;
        }
        Settle(300);
        watch.Arm([&s](QWidget* w) { return s.IsLamp(w); });
        Make(s.Sim());
        const double seconds = watch.Wait(6000);
        if (seconds < 0) {
            State.SkipWithError("the loss was not shown");
            return;
        }
        State.SetIterationTime(seconds);
        State.counters["goal_ratio"] = seconds / GOAL_SECONDS;
    }
}

void BM_RemovalToLostShown(benchmark::State& State) {
    TimeUntilLostShown(State, [](ControlledSimulator& Sim) { Sim.Send("hangup 100"); });
    // A new device, linked as COM1 again, for the next run.
    if (!Current->Sim().WaitForLine("## back")) State.SkipWithError("no new device");
}

void BM_SilenceToLostShown(benchmark::State& State) {
    TimeUntilLostShown(State, [](ControlledSimulator& Sim) { Sim.Send("silent"); });
    Current->Sim().Send("answer");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    IndividualRuns(benchmark::RegisterBenchmark("BM_RemovalToLostShown", BM_RemovalToLostShown),
                   REMOVAL_RUNS);
    IndividualRuns(benchmark::RegisterBenchmark("BM_SilenceToLostShown", BM_SilenceToLostShown),
                   SILENCE_RUNS);
    Session session;
    Current = &session;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "goal_ratio: time from the removal to the paint of the gray lamp over the 0.3 s "
                 "goal (at most 1); a silent module is found by the 2 s presence check\n";
    return 0;
}
