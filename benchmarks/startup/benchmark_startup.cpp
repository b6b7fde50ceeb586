// Time from process start to the end of the first paint of each window program, and its resident
// memory and CPU time then, beside reference Qt Widgets windows of its own size measured in the
// same run: a bare window and a window with one line of text, which pays for the font system too.
// Each start is a fresh process (the startup_probe_* programs beside this one), spawned here and
// timed until it reports; in each round every probe starts once, the order turning by one from
// round to round, so that all see the same load. Each figure is the median of individual runs
// (the ratios the median of each round's own ratio), with the spread.
//
// Offscreen unless QT_QPA_PLATFORM says otherwise. On an X display the benchmark keeps a
// connection of its own open while it measures: an X server whose last client leaves resets
// itself, and the next start would wait some 15 ms for that, which no desktop does.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "IndividualRuns.h"

extern char** environ;

namespace {

struct Probe {
    std::string Key;      // the counters' prefix
    std::string Program;  // beside this one, or a whole path
    std::vector<std::string> Arguments;
};

// The configuration window (615 x 674) and the bench window (1024 x 720), each with its references;
// with --before=DIR also DIR's two program probes (another build's, to set before beside after).
std::vector<Probe> PROBES = {
    {"bare", "startup_probe_bare", {}},
    {"text", "startup_probe_text", {}},
    {"pelliwend", "startup_probe_pelliwend", {}},
    {"bench_bare", "startup_probe_bare", {"1024", "720"}},
    {"bench_text", "startup_probe_text", {"1024", "720"}},
    {"bench", "startup_probe_bench", {}},
};

struct Start {
    double Ms = 0;            // spawn to the end of the first paint
    double BeforeMainMs = 0;  // spawn to the probe's own code (loading and linking the libraries)
    double CpuMs = 0;         // the process's CPU time at the end of the first paint
    double ResidentMB = 0;
    bool Ok = false;
};

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string BesideThisProgram(const std::string& Name) {
    if (Name.rfind('/', 0) == 0) return Name;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
    return dir.substr(0, dir.rfind('/') + 1) + Name;
}

Start Run(const Probe& P) {
    Start result;
    const std::string path = BesideThisProgram(P.Program);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : P.Arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    const long long begin = MonotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    const long long end = MonotonicNs();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    long kb = -1;
    long long mainNs = 0, cpuNs = 0;
    if (std::sscanf(line.c_str(), "shown %ld %lld %lld", &kb, &mainNs, &cpuNs) == 3 && kb > 0) {
        result.Ms = double(end - begin) / 1e6;
        result.BeforeMainMs = double(mainNs - begin) / 1e6;
        result.CpuMs = double(cpuNs) / 1e6;
        result.ResidentMB = double(kb) / 1024;
        result.Ok = true;
    }
    return result;
}

// The machine's own load while the benchmark runs: load averages, and the processors busy
// (all processes, the probes' one among them) from /proc/stat.
struct MachineLoad {
    std::string Averages;
    unsigned long long Busy = 0, Total = 0;

    static MachineLoad Now() {
        MachineLoad load;
        std::ifstream averages("/proc/loadavg");
        std::getline(averages, load.Averages);
        std::ifstream stat("/proc/stat");
        std::string cpu;
        stat >> cpu;
        unsigned long long v[8] = {};
        for (auto& x : v) stat >> x;
        // user nice system idle iowait irq softirq steal
        load.Busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        load.Total = load.Busy + v[3] + v[4];
        return load;
    }
};

MachineLoad StartLoad;

void BM_Startup(benchmark::State& State) {
    static const bool warmed = [] {
        // Once each before measuring, so that all find their files in the page cache.
        for (const Probe& p : PROBES) Run(p);
        return true;
    }();
    (void)warmed;
    static int round = 0;
    for (auto _ : State) {
        const int count = int(PROBES.size());
        std::vector<Start> starts(PROBES.size());
        for (int k = 0; k < count; ++k) {
            const int i = (round + k) % count;
            starts[i] = Run(PROBES[i]);
            if (!starts[i].Ok) {
                State.SkipWithError("a probe did not report its window");
                return;
            }
        }
        ++round;
        State.SetIterationTime(starts[2].Ms / 1000);
        for (int i = 0; i < count; ++i) {
            const std::string& key = PROBES[i].Key;
            State.counters[key + "_ms"] = starts[i].Ms;
            State.counters[key + "_cpu_ms"] = starts[i].CpuMs;
            State.counters[key + "_before_main_ms"] = starts[i].BeforeMainMs;
            State.counters[key + "_rss_MB"] = starts[i].ResidentMB;
        }
        // Each program over the references of its size: 0 bare, 1 text, 2 the window; 3, 4, 5
        // likewise for the bench; 6 and 7 the other build's window and bench.
        std::vector<std::tuple<const char*, int, int, int>> programs{{"pelliwend", 2, 0, 1},
                                                                     {"bench", 5, 3, 4}};
        if (count == 8) {
            programs.emplace_back("pelliwend_before", 6, 0, 1);
            programs.emplace_back("bench_before", 7, 3, 4);
        }
        for (const auto& [key, program, bare, text] : programs) {
            const std::string k = key;
            State.counters[k + "_x_text"] = starts[program].Ms / starts[text].Ms;
            State.counters[k + "_x_bare"] = starts[program].Ms / starts[bare].Ms;
            State.counters[k + "_cpu_x_text"] = starts[program].CpuMs / starts[text].CpuMs;
            State.counters[k + "_rss_x_bare"] =
                starts[program].ResidentMB / starts[bare].ResidentMB;
            State.counters[k + "_rss_x_text"] =
                starts[program].ResidentMB / starts[text].ResidentMB;
        }
    }
}

// On an X display, a connection kept open for the whole run (see the top of this file).
void HoldDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strncmp(platform, "xcb", 3) != 0 || !std::getenv("DISPLAY")) return;
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW);
    using Connect = void* (*)(const char*, int*);
    auto connect = xcb ? reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect")) : nullptr;
    if (!connect || !connect(nullptr, nullptr))
        std::fprintf(stderr, "cannot hold the X display; figures include its resets\n");
}

// --rounds=N (default 45) and --before=DIR before the benchmark library's own options.
int TakeOptions(int& argc, char** argv) {
    int rounds = 45;
    while (argc > 1) {
        if (std::strncmp(argv[1], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[1] + 9));
        } else if (std::strncmp(argv[1], "--before=", 9) == 0) {
            const std::string dir = argv[1] + 9;
            PROBES.push_back({"pelliwend_before", dir + "/startup_probe_pelliwend", {}});
            PROBES.push_back({"bench_before", dir + "/startup_probe_bench", {}});
        } else {
            break;
        }
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    return rounds;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    HoldDisplay();
    const int rounds = TakeOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    IndividualRuns(benchmark::RegisterBenchmark("BM_Startup", BM_Startup), rounds);
    StartLoad = MachineLoad::Now();
    benchmark::RunSpecifiedBenchmarks();
    const MachineLoad end = MachineLoad::Now();
    const unsigned long long total = end.Total - StartLoad.Total;
    const double busy = total ? double(end.Busy - StartLoad.Busy) / double(total) : 0;
    const unsigned processors = std::thread::hardware_concurrency();
    std::printf(
        "platform %s; load averages before: %s; after: %s; processors busy meanwhile: "
        "%.1f of %u (the probes' own one among them)\n",
        std::getenv("QT_QPA_PLATFORM"), StartLoad.Averages.c_str(), end.Averages.c_str(),
        busy * processors, processors);
    benchmark::Shutdown();
    return 0;
}
