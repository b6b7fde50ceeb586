#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "ParentConsole.h"

namespace {

// A stream redirected to a file or a pipe, which is where its text must go.
bool GoesToFileOrPipe(DWORD Which) {
    const HANDLE Handle = GetStdHandle(Which);
    if (!Handle || Handle == INVALID_HANDLE_VALUE) return false;
    const DWORD Type = GetFileType(Handle);
    return Type == FILE_TYPE_DISK || Type == FILE_TYPE_PIPE;
}

// Once attached: a stream that goes to no device, or to the console, is sent to the console's own
// output. A device that is no console (NUL) is left alone.
bool GoesNowhereOrToTheConsole(DWORD Which) {
    const HANDLE Handle = GetStdHandle(Which);
    if (!Handle || Handle == INVALID_HANDLE_VALUE) return true;
    DWORD Mode = 0;
    const DWORD Type = GetFileType(Handle);
    return Type == FILE_TYPE_UNKNOWN || (Type == FILE_TYPE_CHAR && GetConsoleMode(Handle, &Mode));
}

// The C library's descriptor (1 or 2) and the standard handle on the console's output.
void SendToConsole(DWORD Which, int Descriptor) {
    const HANDLE Console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (Console == INVALID_HANDLE_VALUE) return;
    const int Opened = _open_osfhandle(intptr_t(Console), _O_WRONLY | _O_TEXT);
    if (Opened < 0) {
        CloseHandle(Console);
        return;
    }
    if (_dup2(Opened, Descriptor) == 0) SetStdHandle(Which, HANDLE(_get_osfhandle(Descriptor)));
    _close(Opened);
}

}  // namespace

void UseParentConsole() {
    const bool OutRedirected = GoesToFileOrPipe(STD_OUTPUT_HANDLE);
    const bool ErrRedirected = GoesToFileOrPipe(STD_ERROR_HANDLE);
    if (OutRedirected && ErrRedirected) return;
    // Refused as "access denied" when the process has a console already (Wine gives a window
    // program its starter's console); any other refusal means that there is none to show it.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    if (!OutRedirected && GoesNowhereOrToTheConsole(STD_OUTPUT_HANDLE))
        SendToConsole(STD_OUTPUT_HANDLE, 1);
    if (!ErrRedirected && GoesNowhereOrToTheConsole(STD_ERROR_HANDLE))
        SendToConsole(STD_ERROR_HANDLE, 2);
}
