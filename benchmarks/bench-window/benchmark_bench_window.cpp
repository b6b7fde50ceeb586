// The bench window's own cost. Eight ports, each a line of simulated modules pacing both
// directions at 9600 baud that come one after another (each simulator hangs up once its module
// is programmed and read back, the next takes its port link at once): the same run in the bench
// window and with pelliwend-cli batch, one after the other in each round, the window's wall time
// over the command's. The window's clock runs from Start to the end of the paint that shows the
// run's summary, the command's from starting the process to its end. And the window's CPU while
// its stations wait for modules that do not answer.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <iostream>
#include <memory>
#include <vector>

#include "BenchWindow.h"
#include "IndividualRuns.h"
#include "PacedSimulator.h"
#include "PaintWatch.h"

namespace {

constexpr int PORTS = 8;
constexpr int MODULES_PER_PORT = 8;
constexpr int ROUNDS = 15;
constexpr int IDLE_SECONDS = 20;
constexpr int RUN_TIMEOUT_MS = 60000;
const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

// Module after module on each port: one simulator a port plays them (each leaves after identify,
// read, write and read back, and the next comes 100 ms later on a new device).
class ModuleLines {
public:
    explicit ModuleLines(int Modules, const QStringList& Options = {}) {
        for (int Port = 1; Port <= PORTS; ++Port) {
            auto Sim = std::make_unique<QProcess>();
            QStringList Arguments{"--link", QStringLiteral("COM%1").arg(Port)};
            if (Options.isEmpty()) {
                Arguments << "--leave-after"
                          << "4";
                for (int i = 1; i < Modules; ++i)
                    Arguments << "--next"
                              << "same";
            }
            // What the simulators print would wake this process: it goes nowhere.
            Sim->setStandardOutputFile(QProcess::nullDevice());
            Sim->start(QStringLiteral(PELLIWEND_SIM_PATH), Arguments + Options);
            FSims.push_back(std::move(Sim));
        }
        const QString Links = qEnvironmentVariable("XDG_CONFIG_HOME") + "/pelliwend/ports/COM%1";
        QElapsedTimer Clock;
        Clock.start();
        for (int Port = 1; Port <= PORTS; ++Port)
            while (!QFileInfo::exists(Links.arg(Port)) && Clock.elapsed() < 5000)
                QThread::msleep(5);
    }
    ~ModuleLines() {
        for (auto& Sim : FSims) {
            Sim->terminate();
            Sim->waitForFinished(3000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> FSims;
};

QStringList RunOptions(const QString& Profile, const QString& Log, int Count) {
    QStringList Options;
    for (int Port = 1; Port <= PORTS; ++Port)
        Options << "--port" << QStringLiteral("COM%1").arg(Port);
    Options << "--from" << Profile << "--node-id"
            << "0100"
            << "--count" << QString::number(Count) << "--log" << Log;
    return Options;
}

struct TPlace {
    QTemporaryDir Home;
    QString Profile;
    TPlace() {
        qputenv("XDG_CONFIG_HOME", Home.path().toLocal8Bit());
        QFile File(Home.filePath("profile.json"));
        File.open(QIODevice::WriteOnly);
        File.write(PROFILE);
        Profile = File.fileName();
    }
};

void RunEventsFor(int Milliseconds) {
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, Qt::PreciseTimer, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// The presenter's thread alone: the window, apart from the stations' threads.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// User and system time of another process of ours, from /proc.
double OtherProcessCpuSeconds(qint64 Pid) {
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray Text = Stat.readAll();
    // The fields after the command's name in parentheses: utime and stime are the 12th and 13th.
    const QList<QByteArray> Fields = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
    if (Fields.size() < 13) return -1;
    return double(Fields[11].toLongLong() + Fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Seconds to the paint of the summary; -1 when the run failed.
double WindowRun(const TPlace& Place, const QString& Log) {
    TBenchWindow Window;
    Window.show();
    QCoreApplication::processEvents();
    QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
    PaintWatch Painted;
    auto* Summary = Window.findChild<QPlainTextEdit*>(QStringLiteral("summary"));
    ModuleLines Lines(MODULES_PER_PORT);
    Painted.Arm([Summary](QWidget* Widget) {
        return Summary->isVisible() && Summary->isAncestorOf(Widget);
    });
    Window.StartWith(QStringList{"pelliwend-bench"} +
                     RunOptions(Place.Profile, Log, PORTS * MODULES_PER_PORT));
    const double Seconds = Painted.Wait(RUN_TIMEOUT_MS);
    if (Finished.isEmpty() || Finished.first().first().toInt() != 0) return -1;
    return Seconds;
}

double CliRun(const TPlace& Place, const QString& Log) {
    ModuleLines Lines(MODULES_PER_PORT);
    QProcess Cli;
    Cli.setStandardOutputFile(QProcess::nullDevice());
    Cli.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer Clock;
    Clock.start();
    Cli.start(QStringLiteral(PELLIWEND_CLI_PATH),
              QStringList{"batch"} + RunOptions(Place.Profile, Log, PORTS * MODULES_PER_PORT));
    if (!Cli.waitForFinished(RUN_TIMEOUT_MS) || Cli.exitCode() != 0) return -1;
    return double(Clock.nsecsElapsed()) * 1e-9;
}

// pelliwend-cli batch on the same waiting ports: the engine's own share.
double CliIdleCpuPercent(const TPlace& Place) {
    QProcess Cli;
    Cli.setStandardOutputFile(QProcess::nullDevice());
    Cli.setStandardErrorFile(QProcess::nullDevice());
    Cli.start(QStringLiteral(PELLIWEND_CLI_PATH),
              QStringList{"batch"} + RunOptions(Place.Profile, Place.Home.filePath("idle.csv"), 1));
    Cli.waitForStarted();
    QThread::msleep(1000);
    const double Before = OtherProcessCpuSeconds(Cli.processId());
    QElapsedTimer Clock;
    Clock.start();
    QThread::msleep(IDLE_SECONDS * 1000);
    const double Cpu = OtherProcessCpuSeconds(Cli.processId()) - Before;
    const double Wall = double(Clock.nsecsElapsed()) * 1e-9;
    Cli.terminate();
    Cli.waitForFinished(5000);
    return 100.0 * Cpu / Wall;
}

void BM_EightStationsWindowOverCli(benchmark::State& State) {
    TPlace Place;
    int Round = 0;
    for (auto _ : State) {
        const QString Log = Place.Home.filePath(QStringLiteral("run%1.csv").arg(Round++));
        // The two in turn, each first every other round.
        double Window = 0, Cli = 0;
        if (Round % 2) {
            Window = WindowRun(Place, Log + ".window");
            QThread::msleep(200);
            Cli = CliRun(Place, Log + ".cli");
        } else {
            Cli = CliRun(Place, Log + ".cli");
            QThread::msleep(200);
            Window = WindowRun(Place, Log + ".window");
        }
        QThread::msleep(200);
        if (Window < 0 || Cli < 0) {
            State.SkipWithError(Window < 0 ? "the window's run failed"
                                           : "the command's run failed");
            break;
        }
        State.SetIterationTime(Window);
        State.counters["cli_s"] = Cli;
        State.counters["ratio"] = Window / Cli;
    }
}

// The window with its eight stations waiting for modules that never answer.
void BM_IdleWhileWaiting(benchmark::State& State) {
    TPlace Place;
    ModuleLines Silent(1, {"--silent"});
    QThread::msleep(300);
    for (auto _ : State) {
        TBenchWindow Window;
        Window.show();
        Window.StartWith(QStringList{"pelliwend-bench"} +
                         RunOptions(Place.Profile, Place.Home.filePath("idle.csv"), 1));
        RunEventsFor(1000);  // the stations have looked once
        const double CpuBefore = ProcessCpuSeconds();
        const double WindowCpuBefore = ThreadCpuSeconds();
        QElapsedTimer Clock;
        Clock.start();
        RunEventsFor(IDLE_SECONDS * 1000);
        const double Wall = double(Clock.nsecsElapsed()) * 1e-9;
        const double Cpu = ProcessCpuSeconds() - CpuBefore;
        const double WindowCpu = ThreadCpuSeconds() - WindowCpuBefore;
        State.SetIterationTime(Wall);
        State.counters["cpu_percent_of_a_core"] = 100.0 * Cpu / Wall;
        State.counters["window_thread_cpu_percent"] = 100.0 * WindowCpu / Wall;
        QSignalSpy Finished(&Window, &TBenchWindow::RunFinished);
        Window.Stop();
        Finished.wait(5000);
        State.counters["cli_cpu_percent_of_a_core"] = CliIdleCpuPercent(Place);
    }
}

}  // namespace

BENCHMARK(BM_EightStationsWindowOverCli)->Apply([](benchmark::internal::Benchmark* B) {
    IndividualRuns(B, ROUNDS);
});
BENCHMARK(BM_IdleWhileWaiting)->Apply([](benchmark::internal::Benchmark* B) {
    IndividualRuns(B, 5);
});

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
