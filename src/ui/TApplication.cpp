/*
 * Brings the application up in a fixed order and turns exceptions that escape event handling into
 * a message box. The font configuration is prepared before QApplication's constructor runs and put
 * to use right after it, ahead of the icon and the face aliases.
 */
#include "TApplication.h"

#include <QFont>
#include <QMessageBox>
#include <exception>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"
#include "FormFontConfig.h"
#include "GroupBoxFrame.h"
#include "ProgramIcon.h"

namespace {

// The window's own fonts are made ready while the application object is made.
int& PrepareFonts(TApplication::TFonts Fonts, int& argc) {
    if (Fonts == TApplication::TFonts::FormFaces)
        PrepareFormFontConfig(FormFaces(QString::fromUtf8(EmbeddedCjkFontFamily())));
    // Passed on by reference, because QApplication goes on using the caller's argc.
    return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv, TFonts Fonts)
    : QApplication(PrepareFonts(Fonts, argc), argv) {
    // Before anything asks for a font, which loads the font configuration.
    if (Fonts == TFonts::FormFaces) UseFormFontConfig();
    setApplicationName(TITLE);
    setWindowIcon(ProgramIcon());
    InstallFontSubstitutes();
    PreloadGroupBoxFrame();
}

void TApplication::InstallFontSubstitutes() {
    // Resolving comes first in the condition, so faces that keep their substitutes get an alias
    // too.
    for (const TFormFace& face : FormFaces(InstallEmbeddedCjkFont()))
        if (!ResolveFormFace(face.Name, face.StandIns) || face.KeepsSubstitutes)
            QFont::insertSubstitutions(face.Name, face.StandIns);
    ResolveDefaultFace();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ReportCurrentException();
    }
    // Reports the event as not handled, and the event loop carries on.
    return false;
}

void TApplication::ReportCurrentException() {
    try {
        // Needs an exception in flight: call this only from a catch block, or the program
        // terminates.
        throw;
    } catch (const std::exception& Error) {
        ShowErrorReport(QString::fromLocal8Bit(Error.what()));
    } catch (...) {
        ShowErrorReport(tr("An unknown error occurred."));
    }
}

void TApplication::ShowErrorReport(const QString& Message) {
    QMessageBox box(QMessageBox::Critical, TITLE, Message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}
