// Program start: the command line (answered before the toolkit starts where it asks for help or
// the version, on the console it was typed in), the application object (with the standard error
// report and the font substitutes), the main window, the event loop until the window is closed.
#include "ParentConsole.h"
#include "ProgramOptions.h"
#include "TApplication.h"
#include "UMainForm.h"

int main(int argc, char** argv) {
    const TProgramOptions Options = ParseProgramOptions(argc, argv);
    if (Options.Action != TProgramOptions::TAction::RunWindow) {
        UseParentConsole();
        return AnswerProgramOptions(Options);
    }
    // The window shows only its own faces, which start faster on their own.
    TApplication app(argc, argv, TApplication::TFonts::FormFaces);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
