// prompt_start PROGRAM [ARGUMENT...]: starts PROGRAM from this console as a command prompt starts a
// window program, with no standard handles handed over, waits for it and prints "[status N]" with
// its exit status. Then it waits for up to a minute more, so that console_screen can read what this
// console shows and end it.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: prompt_start PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    std::wstring Command;
    for (int i = 1; i < argc; ++i)
        Command += (i > 1 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;  // and all three left empty
    PROCESS_INFORMATION Started{};
    if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &Startup, &Started)) {
        std::printf("prompt_start: cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    DWORD Status = 0;
    if (WaitForSingleObject(Started.hProcess, 30000) != WAIT_OBJECT_0) {
        std::puts("prompt_start: the program did not end");
        TerminateProcess(Started.hProcess, 1);
    } else {
        GetExitCodeProcess(Started.hProcess, &Status);
        std::printf("[status %lu]\n", Status);
    }
    std::fflush(stdout);
    CloseHandle(Started.hThread);
    CloseHandle(Started.hProcess);
    Sleep(60000);
    return 0;
}
