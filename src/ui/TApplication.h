// The program's application object. It gives the Windows font names of the forms substitutes that
// exist here, and it is the one place where an exception that leaves an event handler is caught:
// the standard error report shows its message and the program goes on.
#pragma once

#include <QApplication>
#include <QString>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* Receiver, QEvent* Event) override;

    // The standard error report: a modal critical message box captioned "Pelliwend" with Message
    // and an OK button.
    static void ShowErrorReport(const QString& Message);

    static void InstallFontSubstitutes();

    static inline const QString TITLE = QStringLiteral("Pelliwend");
};
