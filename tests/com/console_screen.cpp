// console_screen SECONDS TEXT PROGRAM [ARGUMENT...]: runs PROGRAM in a console of its own, as a
// user's command prompt would, and reads back what that console shows until it holds TEXT or
// SECONDS have passed; then ends the program. Prints the screen's lines, each escape character
// as \x1b, and ends with status 0 when TEXT was there and no escape character was.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Quoted(const std::wstring& Argument) {
    std::wstring Text = L"\"";
    for (wchar_t C : Argument) {
        if (C == L'"') Text += L'\\';
        Text += C;
    }
    return Text + L"\"";
}

// What the console of Process shows, one line a row, without the blanks at the ends of rows.
std::wstring Screen(DWORD Process) {
    FreeConsole();
    if (!AttachConsole(Process)) return {};
    std::wstring Text;
    const HANDLE Out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (Out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(Out, &Info)) {
        const SHORT Width = Info.dwSize.X;
        std::wstring Row(size_t(Width), L' ');
        for (SHORT Y = 0; Y < Info.dwSize.Y; ++Y) {
            DWORD Read = 0;
            if (!ReadConsoleOutputCharacterW(Out, Row.data(), DWORD(Width), COORD{0, Y}, &Read))
                break;
            std::wstring Line = Row.substr(0, Read);
            Line.erase(Line.find_last_not_of(L' ') + 1);
            Text += Line + L"\n";
        }
    }
    if (Out != INVALID_HANDLE_VALUE) CloseHandle(Out);
    FreeConsole();
    while (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, L"\n\n") == 0) Text.pop_back();
    return Text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fputs("usage: console_screen SECONDS TEXT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const DWORD Seconds = DWORD(_wtoi(argv[1]));
    const std::wstring Wanted = argv[2];
    std::wstring Command;
    for (int i = 3; i < argc; ++i) Command += (i > 3 ? L" " : L"") + Quoted(argv[i]);

    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Started{};
    if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &Startup, &Started)) {
        std::fprintf(stderr, "console_screen: cannot start the program (error %lu)\n",
                     GetLastError());
        return 2;
    }
    std::wstring Shown;
    for (DWORD Waited = 0; Waited < Seconds * 1000; Waited += 250) {
        Sleep(250);
        Shown = Screen(Started.dwProcessId);
        if (Shown.find(Wanted) != std::wstring::npos) break;
    }
    TerminateProcess(Started.hProcess, 0);
    CloseHandle(Started.hThread);
    CloseHandle(Started.hProcess);

    std::string Printed;
    bool Escaped = false;
    for (wchar_t C : Shown) {
        if (C == 0x1b) {
            Escaped = true;
            Printed += "\\x1b";
        } else if (C < 0x80) {
            Printed += char(C);
        } else {
            Printed += '?';
        }
    }
    std::fputs(Printed.c_str(), stdout);
    const bool Found = Shown.find(Wanted) != std::wstring::npos;
    if (!Found) std::fputs("console_screen: the text never showed\n", stdout);
    if (Escaped) std::fputs("console_screen: the screen shows escape characters\n", stdout);
    return Found && !Escaped ? 0 : 1;
}
