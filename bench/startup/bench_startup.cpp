// Time from process start to the main window's first paint, and the resident memory then, of the
// program's window beside reference Qt Widgets windows of the same size, measured in the same run.
// Each start is a fresh process (the startup_probe_* programs beside this one), spawned here and
// timed until it reports; the probes take turns so that all see the same load. Uses the offscreen
// platform unless QT_QPA_PLATFORM is set.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Starts the three probes in turn, Iterations times, and reports the program's window beside each
// reference: the bare window (the goal's measure) and the window with one line of text, which pays
// for the font system too.
void BM_Startup(benchmark::State& State) {
    const char* names[] = {"startup_probe_bare", "startup_probe_text", "startup_probe_pelliwend"};
    std::string paths[3];
    double seconds[3] = {}, kilobytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        paths[i] = ProbePath(names[i]);
        RunProbe(paths[i]);  // once before measuring, so that all find their files in the cache
    }
    for (auto _ : State) {
        Start starts[3];
        for (int i = 0; i < 3; ++i) {
            starts[i] = RunProbe(paths[i]);
            if (!starts[i].Ok) {
                State.SkipWithError("a probe did not report its window");
                return;
            }
            seconds[i] += starts[i].Seconds;
            kilobytes[i] += static_cast<double>(starts[i].ResidentKB);
        }
        State.SetIterationTime(starts[2].Seconds);
    }
    const double n = static_cast<double>(State.iterations());
    State.counters["bare_ms"] = 1000 * seconds[0] / n;
    State.counters["text_ms"] = 1000 * seconds[1] / n;
    State.counters["pelliwend_ms"] = 1000 * seconds[2] / n;
    State.counters["time_x_bare"] = seconds[2] / seconds[0];
    State.counters["time_x_text"] = seconds[2] / seconds[1];
    State.counters["bare_rss_MB"] = kilobytes[0] / n / 1024;
    State.counters["text_rss_MB"] = kilobytes[1] / n / 1024;
    State.counters["pelliwend_rss_MB"] = kilobytes[2] / n / 1024;
    State.counters["rss_x_bare"] = kilobytes[2] / kilobytes[0];
    State.counters["rss_x_text"] = kilobytes[2] / kilobytes[1];
}
BENCHMARK(BM_Startup)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
