#include "WinConsole.h"

#include <windows.h>

#include <cstdio>
#include <iterator>

namespace {

// Whether the console really reads the sequences: one that shows nothing where it is read moves
// the cursor where the console prints it as text (Wine's consoles take the mode and print them).
// A sequence printed is wiped again.
bool ConsoleReadsSequences(HANDLE Console) {
    CONSOLE_SCREEN_BUFFER_INFO Before{}, After{};
    if (!GetConsoleScreenBufferInfo(Console, &Before)) return false;
    static const wchar_t Probe[] = L"\x1b[0m";
    const DWORD Length = DWORD(std::size(Probe) - 1);
    DWORD Written = 0;
    if (!WriteConsoleW(Console, Probe, Length, &Written, nullptr)) return false;
    if (!GetConsoleScreenBufferInfo(Console, &After)) return false;
    if (After.dwCursorPosition.X == Before.dwCursorPosition.X &&
        After.dwCursorPosition.Y == Before.dwCursorPosition.Y)
        return true;
    SetConsoleCursorPosition(Console, Before.dwCursorPosition);
    DWORD Cleared = 0;
    FillConsoleOutputCharacterW(Console, L' ', Length, Before.dwCursorPosition, &Cleared);
    return false;
}

}  // namespace

bool ConsoleTakesStatusSequences() {
    static const bool Takes = [] {
        const HANDLE Error = GetStdHandle(STD_ERROR_HANDLE);
        DWORD Mode = 0;
        if (Error == nullptr || Error == INVALID_HANDLE_VALUE || !GetConsoleMode(Error, &Mode))
            return false;  // no console
        if (!(Mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
            !SetConsoleMode(Error,
                            Mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
            return false;
        std::fflush(stderr);
        if (ConsoleReadsSequences(Error)) return true;
        SetConsoleMode(Error, Mode);
        return false;
    }();
    return Takes;
}
