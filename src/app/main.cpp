// Program start: the command line (answered before the toolkit starts where it asks for help or
// the version, on the console it was typed in), the application object (with the standard error
// report and the font substitutes), the main window, the event loop until the window is closed.
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "ParentConsole.h"
#include "ProgramOptions.h"
#include "TApplication.h"
#include "UMainForm.h"

// The window's other threads do little: the one that makes its font configuration while the
// application object is made, the open port's reader, and the raster engine's helpers, which Qt
// starts for a fill of 96 rows or more (the group boxes' frames: three threads). Each thread that
// allocates would get a heap of its own, and each helper a stack of its own: some 0.2 MB of the
// window's start together. One heap for all and one helper for fills as small as the window's
// cost nothing measurable in time.
static void KeepThreadsLean() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

int main(int argc, char** argv) {
    const TProgramOptions Options = ParseProgramOptions(argc, argv);
    if (Options.Action != TProgramOptions::TAction::RunWindow) {
        UseParentConsole();
        return AnswerProgramOptions(Options);
    }
    KeepThreadsLean();
    // The window shows only its own faces, which start faster on their own.
    TApplication app(argc, argv, TApplication::TFonts::FormFaces);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
