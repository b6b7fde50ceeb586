// A window program's text on the command line. On Windows a program built as a window program has
// no console of its own, so what it prints for --help, --version or a mistyped option would go
// nowhere when started from a command prompt: it is sent to the console of the program that
// started it instead. Elsewhere the standard streams already go where the user started it.
#pragma once

#include <QByteArray>

#ifdef _WIN32
// Attaches to the starting program's console, if it has one, and points the descriptors of
// standard output and standard error there, each unless it was redirected (to a file, a pipe or
// NUL). Only for the paths that print and end: a window that stayed attached would hold the
// console.
void UseParentConsole();
#else
inline void UseParentConsole() {}
#endif

// Writes Text on descriptor 1 or 2 itself. The C library's stdout and stderr of a window program
// that started without standard handles stay unusable on Windows, even once UseParentConsole has
// given their descriptors a console.
void PrintToCommandLine(int Descriptor, const QByteArray& Text);
