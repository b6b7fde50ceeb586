/*
 * Writes a whole byte array to a descriptor, moving on by however much each call accepted.
 */
#include "ParentConsole.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

void PrintToCommandLine(int Descriptor, const QByteArray& Text) {
    for (qsizetype Done = 0; Done < Text.size();) {
#ifdef _WIN32
        const auto Written =
            _write(Descriptor, Text.constData() + Done, unsigned(Text.size() - Done));
#else
        const auto Written = write(Descriptor, Text.constData() + Done, size_t(Text.size() - Done));
        // A signal came before any byte was written, so the same rest is tried again.
        if (Written < 0 && errno == EINTR) continue;
#endif
        if (Written <= 0) return;  // nowhere to go: a closed descriptor, a full disk
        Done += Written;
    }
}
