// Time from process start to the main window's first paint, and the resident memory then, of the
// program's window beside reference Qt Widgets windows of the same size, measured in the same run.
// Each start is a fresh process (the startup_probe_* programs beside this one), spawned here and
// timed until it reports; the probes take turns so that all see the same load. Each figure is the
// median of individual runs, with the spread. Uses the offscreen platform unless QT_QPA_PLATFORM
// is set.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IndividualRuns.h"

extern char** environ;

namespace {

struct Start {
    double Seconds = 0;
    long ResidentKB = -1;
    bool Ok = false;
};

std::string ProbePath(const char* Name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
    return dir.substr(0, dir.rfind('/') + 1) + Name;
}

Start RunProbe(const std::string& Path) {
    Start result;
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(Path.c_str()), nullptr};

    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, Path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    const auto end = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    long kb = -1;
    if (std::sscanf(line.c_str(), "shown %ld", &kb) == 1 && kb > 0) {
        result.Seconds = std::chrono::duration<double>(end - begin).count();
        result.ResidentKB = kb;
        result.Ok = true;
    }
    return result;
}

// Starts the three probes in turn, once per run, and reports the program's window beside each
// reference: the bare window (the goal's measure) and the window with one line of text, which pays
// for the font system too.
void BM_Startup(benchmark::State& State) {
    const char* names[] = {"startup_probe_bare", "startup_probe_text", "startup_probe_pelliwend"};
    static std::string paths[3];
    static const bool warmed = [&names] {
        for (int i = 0; i < 3; ++i) {
            paths[i] = ProbePath(names[i]);
            RunProbe(paths[i]);  // once before measuring, so that all find their files in the cache
        }
        return true;
    }();
    (void)warmed;
    for (auto _ : State) {
        Start starts[3];
        for (int i = 0; i < 3; ++i) {
            starts[i] = RunProbe(paths[i]);
            if (!starts[i].Ok) {
                State.SkipWithError("a probe did not report its window");
                return;
            }
        }
        State.SetIterationTime(starts[2].Seconds);
        const double kb[3] = {double(starts[0].ResidentKB), double(starts[1].ResidentKB),
                              double(starts[2].ResidentKB)};
        State.counters["bare_ms"] = 1000 * starts[0].Seconds;
        State.counters["text_ms"] = 1000 * starts[1].Seconds;
        State.counters["pelliwend_ms"] = 1000 * starts[2].Seconds;
        State.counters["time_x_bare"] = starts[2].Seconds / starts[0].Seconds;
        State.counters["time_x_text"] = starts[2].Seconds / starts[1].Seconds;
        State.counters["bare_rss_MB"] = kb[0] / 1024;
        State.counters["text_rss_MB"] = kb[1] / 1024;
        State.counters["pelliwend_rss_MB"] = kb[2] / 1024;
        State.counters["rss_x_bare"] = kb[2] / kb[0];
        State.counters["rss_x_text"] = kb[2] / kb[1];
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    IndividualRuns(benchmark::RegisterBenchmark("BM_Startup", BM_Startup), 45);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
