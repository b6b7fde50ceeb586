// What the benchmarks against the simulated module share: the line's figures, the process's CPU
// clock, and the simulator pacing both directions at 9600 baud (a reply starts once its request
// would have crossed the line), linked as COM1 in a private ports directory.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>

inline constexpr double BYTE_SECONDS = 10.0 / 9600.0;  // start, 8 data and stop bit
inline constexpr double SILENCE_SECONDS = 0.100;       // the gap that ends a reply block

inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class PacedSimulator {
public:
    explicit PacedSimulator(const QStringList& Options = {}) {
        qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
        FSim.start(PELLIWEND_SIM_PATH, QStringList{"--link", "COM1"} + Options);
        FSim.waitForReadyRead(5000);
        FSim.readLine();  // the device; the link is made before it is printed
    }
    ~PacedSimulator() {
        FSim.terminate();
        FSim.waitForFinished(3000);
    }
    PacedSimulator(const PacedSimulator&) = delete;
    PacedSimulator& operator=(const PacedSimulator&) = delete;

private:
    QTemporaryDir FHome;
    QProcess FSim;
};
