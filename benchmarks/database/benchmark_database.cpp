// The run's database against the CSV record, on this machine's loopback, with a server that syncs
// every commit to disk (as a factory's does):
//   1. the storage's own time per module, as a station spends it: take an allocation, note the
//      module in hand, settle it and add its row; the database's (over TCP to 127.0.0.1, with a
//      password) against the CSV log's and the in-process allocator's; median and 99th percentile
//      of MODULES modules, one after another;
//   2. a whole run at the line's pace: three benches of 8 stations each (three pelliwend-cli batch
//      processes) on one run in the database, against one bench of 8 stations on its CSV log; each
//      station programs 8 modules played by pelliwend-sim at 9600 baud, each bench on a ports
//      folder of its own. The figure is the time per module of a station (from the start to the
//      bench's last result line, over the modules per station), median of RUNS.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "PgServer.h"
#include "RunStorage.h"

namespace {

constexpr int MODULES = 2000;
constexpr int RUNS = 5;
constexpr int STATIONS = 8;
constexpr int MODULES_PER_STATION = 8;
const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

double Percentile(std::vector<double> Values, double P) {
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, std::size_t(P * double(Values.size())))];
}

TRunSettings Settings(const QString& Profile, const QStringList& More) {
    const TRunOptionsResult R = ParseRunOptions(
        QStringList{"benchmark", "--port", "COM1", "--from", Profile, "--node-id", "0000"} + More);
    if (!R.Settings) std::fprintf(stderr, "%s\n", qPrintable(R.Error));
    return *R.Settings;
}

// Milliseconds a module spends in the storage, one sample a module.
std::vector<double> StorageTimes(const TRunSettings& Settings) {
    std::vector<double> Times;
    TRunStorageResult Opened = OpenRunStorage(Settings);
    if (!Opened.Storage) {
        std::fprintf(stderr, "cannot open the storage: %s\n", qPrintable(Opened.Error));
        return Times;
    }
    TRunStorage& S = *Opened.Storage;
    for (int m = 0; m < MODULES; ++m) {
        QElapsedTimer Clock;
        Clock.start();
        TAllocation A;
        if (S.Allocator->Take(A) != TNodeAllocator::TTake::Given) break;
        TRecordRow Row;
        Row.Port = QStringLiteral("COM1");
        Row.Model = QStringLiteral("PW433");
        Row.Version = QStringLiteral("1.0");
        Row.NodeId = NodeIdText(A.NodeId);
        Row.Outcome = TModuleOutcome::Ok;
        Row.HeldNetId = QStringLiteral("00000000");
        Row.HeldNodeId = QStringLiteral("0000");
        if (S.Record && !S.Record->NoteInHand(0, Row, TModuleParams{})) break;
        S.Allocator->Sent(A.Index);
        S.Allocator->Settle(A.Index, TNodeAllocator::TSettle::Programmed);
        if (S.Record && S.Record->Add(0, Row) != TRunRecord::TAdded::Recorded) break;
        Times.push_back(double(Clock.nsecsElapsed()) * 1e-6);
    }
    return Times;
}

// Modules a second that Benches benches, each taking and recording one module after another as
// fast as the database lets them, get through one run together for Seconds.
double Throughput(const TRunSettings& Base, int Benches, double Seconds) {
    std::atomic<int> Done{0};
    std::atomic<bool> Stop{false};
    std::vector<std::unique_ptr<TRunStorage>> Storages;
    for (int b = 0; b < Benches; ++b) {
        TRunSettings Settings = Base;
        Settings.BenchName = QStringLiteral("bench-%1").arg(b);
        TRunStorageResult Opened = OpenRunStorage(Settings);
        if (!Opened.Storage) {
            std::fprintf(stderr, "cannot open the storage: %s\n", qPrintable(Opened.Error));
            return 0;
        }
        Storages.push_back(std::move(Opened.Storage));
    }
    std::vector<std::thread> Threads;
    QElapsedTimer Clock;
    Clock.start();
    for (auto& Storage : Storages)
        Threads.emplace_back([&, S = Storage.get()] {
            while (!Stop) {
                TAllocation A;
                if (S->Allocator->Take(A) != TNodeAllocator::TTake::Given) continue;
                TRecordRow Row;
                Row.Port = QStringLiteral("COM1");
                Row.NodeId = NodeIdText(A.NodeId);
                Row.Outcome = TModuleOutcome::Ok;
                S->Record->NoteInHand(0, Row, TModuleParams{});
                S->Allocator->Settle(A.Index, TNodeAllocator::TSettle::Programmed);
                if (S->Record->Add(0, Row) == TRunRecord::TAdded::Recorded) ++Done;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(int(Seconds * 1000)));
    Stop = true;
    for (std::thread& T : Threads) T.join();
    return Done / (double(Clock.nsecsElapsed()) * 1e-9);
}

void Report(const char* Name, const std::vector<double>& Times) {
    if (Times.size() < std::size_t(MODULES)) {
        std::printf("%-34s failed after %zu modules\n", Name, Times.size());
        return;
    }
    std::printf("%-34s median %6.3f ms   p99 %6.3f ms\n", Name, Percentile(Times, 0.5),
                Percentile(Times, 0.99));
}

// One run at the line's pace: Benches batch processes of STATIONS stations each, each bench on a
// ports folder of its own (as on a machine of its own). The figure: for each bench, the time from
// the start to its last module's result line, over its modules per station; their mean, in
// seconds; 0 when the run failed.
double PacedRun(int Benches, const QString& Database, const QString& RunName) {
    QTemporaryDir Home;
    qputenv("XDG_DATA_HOME", Home.path().toLocal8Bit());
    QFile Profile(Home.filePath("profile.json"));
    Profile.open(QIODevice::WriteOnly);
    Profile.write(PROFILE);
    Profile.close();
    std::vector<std::unique_ptr<QProcess>> Sims;
    const auto BenchEnvironment = [&Home](int Bench) {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("XDG_CONFIG_HOME", Home.filePath(QStringLiteral("bench-%1").arg(Bench)));
        return Environment;
    };
    for (int i = 0; i < Benches * STATIONS; ++i) {
        QStringList Arguments{"--link",        QStringLiteral("COM%1").arg(i % STATIONS + 1),
                              "--leave-after", "5",
                              "--gap",         "100"};
        for (int m = 1; m < MODULES_PER_STATION; ++m)
            Arguments << "--next"
                      << "same";
        auto Sim = std::make_unique<QProcess>();
        Sim->setProcessEnvironment(BenchEnvironment(i / STATIONS));
        Sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Sim->start(QStringLiteral(PELLIWEND_SIM_PATH), Arguments);
        if (!Sim->waitForReadyRead(5000)) return 0;
        Sims.push_back(std::move(Sim));
    }
    QElapsedTimer Clock;
    Clock.start();
    std::vector<std::unique_ptr<QProcess>> Runs;
    const int PerBench = STATIONS * MODULES_PER_STATION;
    for (int b = 0; b < Benches; ++b) {
        QStringList Arguments{"batch",
                              "--from",
                              Home.filePath("profile.json"),
                              "--node-id",
                              "0000",
                              "--count",
                              QString::number(Database.isEmpty() ? PerBench : Benches * PerBench)};
        for (int s = 0; s < STATIONS; ++s)
            Arguments << "--port" << QStringLiteral("COM%1").arg(s + 1);
        if (Database.isEmpty())  // each bench a run of its own
            Arguments << "--log" << Home.filePath(QStringLiteral("bench-%1.csv").arg(b));
        else
            Arguments << "--db" << Database << "--run" << RunName << "--bench"
                      << QStringLiteral("bench-%1").arg(b);
        auto Run = std::make_unique<QProcess>();
        Run->setProcessEnvironment(BenchEnvironment(b));
        Run->setStandardErrorFile(QProcess::nullDevice());
        Run->start(QStringLiteral(PELLIWEND_CLI_PATH), Arguments);
        Runs.push_back(std::move(Run));
    }
    std::vector<int> Ok(std::size_t(Benches), 0);
    std::vector<double> Last(std::size_t(Benches), 0);
    for (bool Going = true; Going && Clock.elapsed() < 300000;) {
        Going = false;
        for (int b = 0; b < Benches; ++b) {
            QProcess& Run = *Runs[std::size_t(b)];
            Run.waitForReadyRead(5);
            while (Run.canReadLine())
                if (Run.readLine().trimmed().endsWith(" ok") && ++Ok[std::size_t(b)] == PerBench)
                    Last[std::size_t(b)] = double(Clock.nsecsElapsed()) * 1e-9;
            Going = Going || Run.state() != QProcess::NotRunning || Run.canReadLine();
        }
    }
    for (auto& Sim : Sims) {
        Sim->kill();
        Sim->waitForFinished();
    }
    double Sum = 0;
    for (int b = 0; b < Benches; ++b) {
        if (Ok[std::size_t(b)] != PerBench) return 0;
        Sum += Last[std::size_t(b)];
    }
    return Sum / Benches / MODULES_PER_STATION;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication Application(argc, argv);
    PgServer Server(PgServer::TDurability::Synced);
    if (!Server.Running()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(Server.Problem()));
        return 1;
    }
    qputenv("PGPASSFILE", Server.PassFile().toLocal8Bit());
    QProcess Prepare;
    Prepare.start(QStringLiteral(PELLIWEND_CLI_PATH), {"run", "--db", Server.OwnerConnection()});
    Prepare.waitForFinished();
    QTemporaryDir Dir;
    QFile Profile(Dir.filePath("profile.json"));
    Profile.open(QIODevice::WriteOnly);
    Profile.write(PROFILE);
    Profile.close();

    std::printf("Storage, per module (take, note in hand, settle, row), %d modules:\n", MODULES);
    Report("  in-process allocator, no record", StorageTimes(Settings(Profile.fileName(), {})));
    Report("  CSV log (synced)",
           StorageTimes(Settings(Profile.fileName(), {"--log", Dir.filePath("log.csv")})));
    Report("  database, TCP loopback",
           StorageTimes(Settings(Profile.fileName(), {"--db", Server.BenchConnection(), "--run",
                                                      "storage-tcp", "--bench", "one"})));
    Report("  database, Unix socket",
           StorageTimes(Settings(Profile.fileName(), {"--db", Server.OwnerConnection(), "--run",
                                                      "storage-socket", "--bench", "one"})));

    std::printf(
        "\nOne run, benches taking and recording modules as fast as they can (loopback):\n");
    for (const int Benches : {1, 4, 16, 50}) {
        const TRunSettings Base = Settings(
            Profile.fileName(), {"--db", Server.BenchConnection(), "--run",
                                 QStringLiteral("throughput-%1").arg(Benches), "--count", "65536"});
        std::printf("  %2d benches   %7.0f modules a second\n", Benches,
                    Throughput(Base, Benches, 3));
    }

    std::printf("\nA run at 9600 baud, %d stations a bench, %d modules a station, median of %d:\n",
                STATIONS, MODULES_PER_STATION, RUNS);
    struct TCase {
        const char* Name;
        int Benches;
        bool Database;
        std::vector<double> Figures;
    };
    std::vector<TCase> Cases{{"one bench, CSV log", 1, false, {}},
                             {"one bench, database run", 1, true, {}},
                             {"three benches, a CSV log each", 3, false, {}},
                             {"three benches, one database run", 3, true, {}}};
    for (int r = 0; r < RUNS; ++r)
        for (TCase& Case : Cases)
            Case.Figures.push_back(
                PacedRun(Case.Benches, Case.Database ? Server.BenchConnection() : QString(),
                         QStringLiteral("paced-%1-%2").arg(Case.Benches).arg(r)));
    const double Base = Percentile(Cases.front().Figures, 0.5);
    for (const TCase& Case : Cases) {
        const double Median = Percentile(Case.Figures, 0.5);
        std::printf("  %-34s %6.3f s a module of a station (%+.1f %%)\n", Case.Name, Median,
                    (Median / Base - 1) * 100);
    }
    return 0;
}
