// pelliwend-cli batch as a production bench runs it: N ports at once (N = 1, 2, 4, 8), eight
// modules one after another on each, against pelliwend-sim pacing both directions at 9600 baud.
// Each simulator plays its modules as adapters plugged in one after another: a module stays until
// the station's first look whether it has gone (as a module on the bench stays until its line has
// been seen) and leaves after answering it (the line hangs up, the port link goes); the next comes
// on a new device 100 ms later. Two figures per N:
//   - the run's wall time, from starting the batch to its end, beside the run of 8 modules on one
//     port (parallel efficiency: 8 modules' time over 8 N modules' time on N ports);
//   - per module, the time from its device appearing (the port link made) to its result line on
//     the batch's output, beyond the line's own time: request and reply bytes at 10 bits each
//     (read 3 / 16, write 17 / 4, read back 3 / 16, identify 3 / 14) plus the identify's 100 ms
//     of silence, since its reply has no fixed length.
//   - how soon a station notices a new device: from its appearing to the first request the
//     module receives.
// The first module of each port is there before the run starts and is left out of the second.
// Each figure is the median of the individual runs (or modules), with the 10th and 90th percentile.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "IndividualRuns.h"
#include "PacedSimulator.h"

namespace {

constexpr int MODULES_PER_PORT = 8;
constexpr int RUNS = 5;
constexpr double LINE_SECONDS =
    (3 + 14 + 3 + 16 + 17 + 4 + 3 + 16) * BYTE_SECONDS + SILENCE_SECONDS;

struct TRunFigures {
    double WallSeconds = 0;
    std::vector<double> Overheads;  // per module after the first of its port
    std::vector<double> Notices;    // from its device appearing to the first request it receives
    bool Ok = false;
};

TRunFigures RunOnce(int Ports) {
    TRunFigures Figures;
    QTemporaryDir Home;
    qputenv("XDG_CONFIG_HOME", Home.path().toLocal8Bit());
    QFile Profile(Home.filePath("profile.json"));
    Profile.open(QIODevice::WriteOnly);
    Profile.write(R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})");
    Profile.close();

    QElapsedTimer Clock;
    Clock.start();
    std::vector<std::unique_ptr<QProcess>> Sims;
    std::map<QString, std::vector<double>> Appeared;  // port -> when each module's device came
    std::map<QString, std::vector<double>> Finished;  // port -> when each result line came
    std::map<QString, std::vector<double>> Asked;     // port -> when each module was first asked
    for (int i = 0; i < Ports; ++i) {
        const QString Port = QStringLiteral("COM%1").arg(i + 1);
        QStringList Arguments{"--link", Port, "--leave-after", "5", "--gap", "100"};
        for (int m = 1; m < MODULES_PER_PORT; ++m)
            Arguments << "--next"
                      << "same";
        auto Sim = std::make_unique<QProcess>();
        Sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Sim->start(QStringLiteral(PELLIWEND_SIM_PATH), Arguments);
        if (!Sim->waitForReadyRead(5000)) return Figures;
        Sim->readLine();  // the device
        QProcess* Raw = Sim.get();
        QObject::connect(
            Raw, &QProcess::readyReadStandardOutput, [Raw, Port, &Appeared, &Asked, &Clock] {
                while (Raw->canReadLine()) {
                    const QByteArray Line = Raw->readLine();
                    const double Now = double(Clock.nsecsElapsed()) * 1e-9;
                    if (Line.startsWith("## module ")) Appeared[Port].push_back(Now);
                    if (Line.startsWith("<- ") && Asked[Port].size() < Appeared[Port].size())
                        Asked[Port].push_back(Now);
                }
            });
        Sims.push_back(std::move(Sim));
    }

    QStringList Arguments{"batch",
                          "--from",
                          Home.filePath("profile.json"),
                          "--node-id",
                          "0001",
                          "--count",
                          QString::number(Ports * MODULES_PER_PORT),
                          "--log",
                          Home.filePath("modules.csv")};
    for (int i = 0; i < Ports; ++i) Arguments << "--port" << QStringLiteral("COM%1").arg(i + 1);
    QProcess Batch;
    QEventLoop Loop;
    QObject::connect(&Batch, &QProcess::readyReadStandardOutput, [&] {
        while (Batch.canReadLine()) {
            const QString Line = QString::fromLocal8Bit(Batch.readLine());
            const qsizetype Gap = Line.indexOf(QStringLiteral("  "));
            if (Line.startsWith(QStringLiteral("COM")) && Gap > 0)
                Finished[Line.left(Gap)].push_back(double(Clock.nsecsElapsed()) * 1e-9);
        }
    });
    QObject::connect(&Batch, &QProcess::finished, &Loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
    const double Start = double(Clock.nsecsElapsed()) * 1e-9;
    Batch.start(QStringLiteral(PELLIWEND_CLI_PATH), Arguments);
    Loop.exec();
    Figures.WallSeconds = double(Clock.nsecsElapsed()) * 1e-9 - Start;
    if (Batch.state() != QProcess::NotRunning || Batch.exitCode() != 0) {
        std::fprintf(stderr, "the batch failed: %s\n", Batch.readAllStandardError().constData());
        Batch.kill();
        Batch.waitForFinished();
        return Figures;
    }
    // The last module of each port is still in place: the run ended without looking for it to go.
    for (auto& Sim : Sims) {
        Sim->terminate();
        Sim->waitForFinished(3000);
    }
    QCoreApplication::processEvents();
    for (const auto& [Port, Results] : Finished) {
        const std::vector<double>& Came = Appeared[Port];
        // Module k + 1 appeared as the k-th announcement (from 0); the first one was there before
        // the run started, so it counts in neither figure.
        for (std::size_t k = 1; k < Results.size() && k < Came.size(); ++k)
            Figures.Overheads.push_back(Results[k] - Came[k] - LINE_SECONDS);
        const std::vector<double>& First = Asked[Port];
        for (std::size_t k = 1; k < First.size() && k < Came.size(); ++k)
            Figures.Notices.push_back(First[k] - Came[k]);
    }
    Figures.Ok = int(Figures.Overheads.size()) == Ports * (MODULES_PER_PORT - 1);
    return Figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const int PortCounts[] = {1, 2, 4, 8};
    std::map<int, std::vector<double>> Walls;
    std::map<int, std::vector<double>> Overheads;
    std::map<int, std::vector<double>> Notices;
    for (int Run = 0; Run < RUNS; ++Run) {
        for (const int Ports : PortCounts) {
            const TRunFigures Figures = RunOnce(Ports);
            if (!Figures.Ok) {
                std::fprintf(stderr, "run with %d ports failed\n", Ports);
                return 1;
            }
            Walls[Ports].push_back(Figures.WallSeconds);
            Overheads[Ports].insert(Overheads[Ports].end(), Figures.Overheads.begin(),
                                    Figures.Overheads.end());
            Notices[Ports].insert(Notices[Ports].end(), Figures.Notices.begin(),
                                  Figures.Notices.end());
        }
    }
    const double One = Percentile(Walls[1], 0.5);
    std::printf("line time per module: %.1f ms\n", LINE_SECONDS * 1000);
    std::printf(
        "| ports | modules | wall: median (p10 to p90) | over 8 on one port | efficiency | "
        "per module beyond the line: median (p10 to p90), max |\n");
    for (const int Ports : PortCounts) {
        const std::vector<double>& W = Walls[Ports];
        const std::vector<double>& O = Overheads[Ports];
        const double Median = Percentile(W, 0.5);
        std::printf(
            "| %d | %d | %.2f s (%.2f to %.2f) | %.3f | %.2f | %.1f ms (%.1f to %.1f), "
            "%.1f |\n",
            Ports, Ports * MODULES_PER_PORT, Median, Percentile(W, 0.1), Percentile(W, 0.9),
            Median / One, One / Median, Percentile(O, 0.5) * 1000, Percentile(O, 0.1) * 1000,
            Percentile(O, 0.9) * 1000, Percentile(O, 1) * 1000);
    }
    std::printf("| ports | device appearing to its first request: median (p10 to p90), max |\n");
    for (const int Ports : PortCounts) {
        const std::vector<double>& N = Notices[Ports];
        std::printf("| %d | %.1f ms (%.1f to %.1f), %.1f |\n", Ports, Percentile(N, 0.5) * 1000,
                    Percentile(N, 0.1) * 1000, Percentile(N, 0.9) * 1000, Percentile(N, 1) * 1000);
    }
    std::printf(
        "goals: a module noticed within 50 ms of its device; 8 ports at most 1.11 x the run on one "
        "port; per module at most 50 ms "
        "beyond the line\n");
    return 0;
}
