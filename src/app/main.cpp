// Program start: the command line (answered before the toolkit starts where it asks for help or
// the version), the application object (with the standard error report and the font substitutes),
// the main window, the event loop until the window is closed.
#include "ProgramOptions.h"
#include "TApplication.h"
#include "UMainForm.h"

int main(int argc, char** argv) {
    if (const int Status = AnswerProgramOptions(ParseProgramOptions(argc, argv)); Status >= 0)
        return Status;
    TApplication app(argc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
