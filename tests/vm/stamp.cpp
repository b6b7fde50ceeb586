// Copies its input to its output line by line, each line headed by the moment it came (seconds of
// CLOCK_MONOTONIC, as udevadm monitor stamps the device events), so that a program's lines can be
// set against the kernel's and udev's.
#include <time.h>

#include <cstdio>
#include <cstring>

int main() {
    char Line[4096];
    while (std::fgets(Line, sizeof Line, stdin)) {
        timespec Now{};
        clock_gettime(CLOCK_MONOTONIC, &Now);
        const std::size_t Length = std::strlen(Line);
        std::printf("[%lld.%06ld] %s%s", static_cast<long long>(Now.tv_sec), Now.tv_nsec / 1000,
                    Line, Length > 0 && Line[Length - 1] == '\n' ? "" : "\n");
        std::fflush(stdout);
    }
    return 0;
}
