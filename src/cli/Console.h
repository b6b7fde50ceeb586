// What the program says: results on standard output, messages on standard error, and its exit
// statuses.
#pragma once

#include <QString>

enum TExitStatus {
    EXIT_DONE = 0,
    EXIT_FAILED = 1,     // the port, the module or a file let us down
    EXIT_BAD_INPUT = 2,  // a wrong option, value or profile: nothing was sent
    EXIT_STOPPED = 3,    // batch: stopped before its --count, no module failed
};

void Print(const QString& Text);  // as it stands, to standard output
void PrintLine(const QString& Line);
void Complain(const QString& Message);  // "pelliwend-cli: " + Message, to standard error

// Whether standard error is a terminal, where a status line may be rewritten in place.
bool StatusIsTerminal();
// Columns of the terminal that standard error shows on (80 when it cannot be told).
int TerminalWidth();

// Qt's own messages (warnings of its classes) are kept from the user: every message the program
// gives is its own.
void KeepQtMessagesQuiet();
