// One exchange against the simulated module pacing at 9600 baud: the time from the request to
// Exchange returning true, beside the line's own limit (request and reply at 10 bits a byte plus
// the 100 ms of silence that ends a block), and the CPU this process spends while it waits.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <iostream>

#include "PacedSimulator.h"
#include "UComm.h"

namespace {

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
    double cpu = 0;
    double wall = 0;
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
        wall += seconds;
        cpu += ProcessCpuSeconds() - cpuStart;
        QThread::msleep(20);  // let the line settle between exchanges
    }
    const double limit = double(Request.size() + ReplyBytes) * BYTE_SECONDS + SILENCE_SECONDS;
    State.counters["line_limit_ms"] = limit * 1000.0;
    if (State.iterations() > 0) State.counters["ratio"] = wall / double(State.iterations()) / limit;
    State.counters["cpu_ms_per_exchange"] =
        benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

void BM_Identify(benchmark::State& State) {
    Module->Link().SendCommand(CMD_IDENTIFY);
    const int ReplyBytes = Module->Link().ReplyLength() + 2;
    RunExchange(State, CMD_IDENTIFY, ReplyBytes);
}

void BM_Write(benchmark::State& State) {
    TModuleParams Params;
    GetDefaultParams(Params);
    RunExchange(State, WriteFrame(Params), 4);  // "OK" CR LF
}

BENCHMARK(BM_Identify)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Write)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    PacedModule Paced;
    Module = &Paced;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "ratio: mean exchange time over the line limit; goal at most 1.10\n";
    return 0;
}
