// The program's application object. It gives the Windows font names of the forms substitutes that
// exist here, and it owns the standard error report. Handlers that can fail hand their errors to
// the report themselves (ReportingErrors.h); notify() only catches what would otherwise end the
// program, as a last resort.
#pragma once

#include <QApplication>
#include <QString>

class TApplication : public QApplication {
    Q_OBJECT

public:
    // The fonts a window may draw with: all that the system offers, or only the form faces'
    // stand-ins, found faster (FormFontConfig.h).
    enum class TFonts { System, FormFaces };

    TApplication(int& argc, char** argv, TFonts Fonts = TFonts::System);

    bool notify(QObject* Receiver, QEvent* Event) override;

    // The standard error report: a modal critical message box captioned "Pelliwend" with Message
    // and an OK button.
    static void ShowErrorReport(const QString& Message);
    // The error report for the exception being handled; call it only inside a catch block.
    static void ReportCurrentException();

    static void InstallFontSubstitutes();

    static inline const QString TITLE = QStringLiteral("Pelliwend");
};
