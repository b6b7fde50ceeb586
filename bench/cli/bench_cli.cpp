// pelliwend-cli as a script runs it, against the simulated module pacing at 9600 baud: the whole
// command, from starting the process to its end, beside the window's rule for the same exchanges
// (their bytes at 10 bits each plus 100 ms of silence per reply). write with verification makes
// four exchanges: identify, read, write, read back.
//
// The pseudo-terminal carries requests at once where a real line takes 10 bits a byte for them as
// well, so each figure is also given with the requests' line time added ("on a line"); the goal
// is judged on that one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <iostream>

#include "PacedSimulator.h"

namespace {

// Request and reply bytes of each exchange, the reply's two trailing bytes included.
struct Exchange {
    int Request;
    int Reply;
};
constexpr Exchange IDENTIFY{3, 14};  // "PW433_SIM1.0" CR LF
constexpr Exchange READ{3, 16};
constexpr Exchange WRITE{17, 4};

double WindowRule(std::initializer_list<Exchange> Exchanges) {
    double Seconds = 0;
    for (const Exchange& E : Exchanges)
        Seconds += double(E.Request + E.Reply) * BYTE_SECONDS + SILENCE_SECONDS;
    return Seconds;
}

double RequestLineTime(std::initializer_list<Exchange> Exchanges) {
    double Seconds = 0;
    for (const Exchange& E : Exchanges) Seconds += double(E.Request) * BYTE_SECONDS;
    return Seconds;
}

PacedSimulator* Simulator = nullptr;

void RunCommand(benchmark::State& State, std::function<QStringList(int)> Arguments,
                std::initializer_list<Exchange> Exchanges) {
    double Wall = 0;
    int Round = 0;
    for (auto _ : State) {
        QProcess Cli;
        Cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer Clock;
        Clock.start();
        Cli.start(QStringLiteral(PELLIWEND_CLI_PATH), Arguments(Round++));
        if (!Cli.waitForFinished(10000) || Cli.exitStatus() != QProcess::NormalExit ||
            Cli.exitCode() != 0) {
            State.SkipWithError("the command failed");
            break;
        }
        const double Seconds = double(Clock.nsecsElapsed()) * 1e-9;
        State.SetIterationTime(Seconds);
        Wall += Seconds;
        QThread::msleep(20);  // let the line settle between commands
    }
    if (State.iterations() == 0 || Exchanges.size() == 0) return;
    const double Mean = Wall / double(State.iterations());
    const double Rule = WindowRule(Exchanges);
    State.counters["window_rule_ms"] = Rule * 1000.0;
    State.counters["on_a_line_ms"] = (Mean + RequestLineTime(Exchanges)) * 1000.0;
    State.counters["ratio"] = (Mean + RequestLineTime(Exchanges)) / Rule;
}

void BM_WriteVerified(benchmark::State& State) {
    // A different channel each time, so that every write changes the block.
    RunCommand(State,
               [](int Round) {
                   return QStringList{"--port", "COM1", "write", "--channel",
                                      QString::number(1 + Round % 40)};
               },
               {IDENTIFY, READ, WRITE, READ});
}

void BM_Read(benchmark::State& State) {
    RunCommand(State, [](int) { return QStringList{"--port", "COM1", "read"}; }, {READ});
}

void BM_ProcessOnly(benchmark::State& State) {
    RunCommand(State, [](int) { return QStringList{"--version"}; }, {});
}

BENCHMARK(BM_WriteVerified)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Read)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ProcessOnly)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    PacedSimulator Paced;
    Simulator = &Paced;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "ratio: the whole command, requests at line speed added, over the window's rule "
                 "for the same exchanges; goal at most 0.5 for write\n";
    return 0;
}
