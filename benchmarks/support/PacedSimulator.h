// What the benchmarks against the simulated module share: the line's figures, the process's CPU
// clock, and the simulator pacing both directions at 9600 baud (a reply starts once its request
// would have crossed the line), linked as COM1 in a private ports directory.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

inline constexpr double BYTE_SECONDS = 10.0 / 9600.0;  // start, 8 data and stop bit
inline constexpr double SILENCE_SECONDS = 0.100;       // the gap that ends a reply block

#ifdef Q_OS_WIN
inline double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}
#else
inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
#endif

#ifdef PELLIWEND_SIM_OUTSIDE
// The simulator was started outside, pacing at 9600 baud on what COM1 opens, with the options
// that the benchmark names here (tests/wine/run starts it so).
class PacedSimulator {
public:
    explicit PacedSimulator(const QStringList& = {}) {}
};
#else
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

protected:
    QProcess& Process() { return FSim; }

private:
    QTemporaryDir FHome;
    QProcess FSim;
};
#endif
