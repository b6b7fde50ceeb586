// One exchange against the simulated module pacing both directions at 9600 baud: the time from the
// request to Exchange returning true, beside the line's own limit (request and reply at 10 bits a
// byte plus the 100 ms of silence that ends a block), and the CPU this process spends while it
// waits. Each figure is the median of individual exchanges, with the spread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <iostream>

#include "IndividualRuns.h"
#include "PacedSimulator.h"
#include "UComm.h"

namespace {

constexpr int RUNS = 45;

// The simulator on its own pseudo-terminal, linked as COM1 in a private ports directory.
class PacedModule {
public:
    PacedModule() {
        for (int i = 0; i < 50 && !FLink.Open(1); ++i) QThread::msleep(100);
    }
    ~PacedModule() { FLink.Close(); }
    TKVComm& Link() { return FLink; }

private:
    PacedSimulator FSim;
    TKVComm FLink;
};

PacedModule* Module = nullptr;

void RunExchange(benchmark::State& State, const QByteArray& Request, int ReplyBytes) {
    TKVComm& Link = Module->Link();
    QThread::msleep(20);  // the line is quiet before each exchange
    const double limit = double(Request.size() + ReplyBytes) * BYTE_SECONDS + SILENCE_SECONDS;
    for (auto _ : State) {
        const double cpuStart = ProcessCpuSeconds();
        QElapsedTimer Clock;
        Clock.start();
        if (!Link.SendCommand(Request)) {
            State.SkipWithError("the module did not answer");
            break;
        }
        const double seconds = double(Clock.nsecsElapsed()) * 1e-9;
        State.SetIterationTime(seconds);
        State.counters["ratio"] = seconds / limit;
        State.counters["cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1000.0;
    }
    State.counters["line_limit_ms"] = limit * 1000.0;
}

void BM_Identify(benchmark::State& State) {
    static const int ReplyBytes = [] {
        Module->Link().SendCommand(CMD_IDENTIFY);
        return Module->Link().ReplyLength() + 2;
    }();
    RunExchange(State, CMD_IDENTIFY, ReplyBytes);
}

void BM_Write(benchmark::State& State) {
    TModuleParams Params;
    GetDefaultParams(Params);
    RunExchange(State, WriteFrame(Params), 4);  // "OK" CR LF
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    IndividualRuns(benchmark::RegisterBenchmark("BM_Identify", BM_Identify), RUNS);
    IndividualRuns(benchmark::RegisterBenchmark("BM_Write", BM_Write), RUNS);
    PacedModule Paced;
    Module = &Paced;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "ratio: exchange time over the line limit; goal at most 1.03\n";
    return 0;
}
