// Program start: the application object (with the standard error report and the font
// substitutes), the main window, the event loop until the window is closed.
#include "TApplication.h"
#include "UMainForm.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
