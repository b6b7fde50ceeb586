// pelliwend-bench: the production bench window. It takes pelliwend-cli batch's options; given
// them, it starts the run at once.
#include <QCommandLineParser>

#include "BenchWindow.h"
#include "Interrupt.h"
#include "ParentConsole.h"
#include "RunSettings.h"
#include "TApplication.h"

namespace {

// --help and --version answer on standard output and end; anything else is the window's.
bool Answered(const QStringList& Arguments) {
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("The production bench: programs modules on several ports at once, one\n"
                       "tile a port. Given the options of pelliwend-cli batch, it starts at\n"
                       "once."));
    AddRunOptions(Parser);
    const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show the options and end."));
    const QCommandLineOption Version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and end."));
    Parser.addOption(Help);
    Parser.addOption(Version);
    Parser.parse(Arguments);
    if (!Parser.isSet(Help) && !Parser.isSet(Version)) return false;
    // On the console it was typed in, also on Windows, where a window program has none.
    UseParentConsole();
    if (Parser.isSet(Help)) {
        QString Text = Parser.helpText();
        Text.replace(0, Text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: pelliwend-bench [--port COMn|DEVICE ...] [OPTIONS]"));
        PrintToCommandLine(1, Text.toLocal8Bit());
    } else {
        PrintToCommandLine(1, QByteArrayLiteral("pelliwend-bench " PELLIWEND_VERSION "\n"));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    {
        // Without a display as well.
        QCoreApplication Plain(argc, argv);
        if (Answered(QCoreApplication::arguments())) return 0;
    }
    // The program's application object: its error report and its icon on the window.
    TApplication App(argc, argv);
    // Apart from the configuration window on the accessibility bus and in task lists.
    QApplication::setApplicationName(TBenchWindow::TITLE);
    TBenchWindow Window;
    // Started from a terminal, Ctrl+C stops as Stop does (or closes the window while no run goes
    // on); SIGTERM, SIGHUP and a second Ctrl+C record the modules in hand before the end.
    TInterrupt Signals;
    QObject::connect(&Signals, &TInterrupt::StopRequested, &Window, [&Window] {
        if (Window.Running())
            Window.Stop();
        else
            Window.close();
    });
    QObject::connect(&Signals, &TInterrupt::EndRequested, &Window, &TBenchWindow::Interrupt);
    Window.show();
    Window.StartWith(QApplication::arguments());
    const int Status = TApplication::exec();
    Signals.Done();
    return Status;
}
