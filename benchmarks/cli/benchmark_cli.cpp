// pelliwend-cli as a script runs it, against the simulated module pacing both directions at 9600
// baud: the whole command, from starting the process to its end, beside the window's rule for the
// same exchanges (their bytes at 10 bits each plus 100 ms of silence per reply). write with
// verification makes four exchanges: identify, read, write, read back. Each figure is the median
// of individual runs, with the spread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <iostream>

#include "IndividualRuns.h"
#include "PacedSimulator.h"

namespace {

constexpr int RUNS = 45;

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

void RunCommand(benchmark::State& State, const std::function<QStringList()>& Arguments,
                std::initializer_list<Exchange> Exchanges) {
    QThread::msleep(20);  // the line is quiet before each command
    const double Rule = WindowRule(Exchanges);
    for (auto _ : State) {
        QProcess Cli;
        Cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer Clock;
        Clock.start();
        Cli.start(QStringLiteral(PELLIWEND_CLI_PATH), Arguments());
        if (!Cli.waitForFinished(10000) || Cli.exitStatus() != QProcess::NormalExit ||
            Cli.exitCode() != 0) {
            State.SkipWithError("the command failed");
            break;
        }
        const double Seconds = double(Clock.nsecsElapsed()) * 1e-9;
        State.SetIterationTime(Seconds);
        if (Exchanges.size() > 0) State.counters["ratio"] = Seconds / Rule;
    }
    if (Exchanges.size() > 0) State.counters["window_rule_ms"] = Rule * 1000.0;
}

int Round = 0;

void BM_WriteVerified(benchmark::State& State) {
    // A different channel each time, so that every write changes the block.
    RunCommand(State,
               [] {
                   return QStringList{"--port", "COM1", "write", "--channel",
                                      QString::number(1 + Round++ % 40)};
               },
               {IDENTIFY, READ, WRITE, READ});
}

void BM_Read(benchmark::State& State) {
    RunCommand(State, [] { return QStringList{"--port", "COM1", "read"}; }, {READ});
}

void BM_ProcessOnly(benchmark::State& State) {
    RunCommand(State, [] { return QStringList{"--version"}; }, {});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    IndividualRuns(benchmark::RegisterBenchmark("BM_WriteVerified", BM_WriteVerified), RUNS);
    IndividualRuns(benchmark::RegisterBenchmark("BM_Read", BM_Read), RUNS);
    IndividualRuns(benchmark::RegisterBenchmark("BM_ProcessOnly", BM_ProcessOnly), RUNS);
    PacedSimulator Paced;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "ratio: the whole command, process start included, over the window's rule for "
                 "the same exchanges; goal at most 0.5 for write\n";
    return 0;
}
