// The window program's command line, read before the toolkit starts: --help and --version are
// answered without a display or platform plugin, and a mistyped option ends the program instead of
// being ignored. The toolkit's own options (-platform, -display, -style, ...) pass on to it.
#pragma once

#include <QString>

struct TProgramOptions {
    enum class TAction { RunWindow, ShowHelp, ShowVersion, Refuse };
    TAction Action = TAction::RunWindow;
    QString Error;  // for Refuse: what was wrong
};

TProgramOptions ParseProgramOptions(int argc, const char* const* argv);

// The text --help prints.
QString ProgramHelp();

// What --version prints.
QString ProgramVersion();

// Prints what the options ask for and gives the exit status; for RunWindow it prints nothing and
// gives -1.
int AnswerProgramOptions(const TProgramOptions& Options);
