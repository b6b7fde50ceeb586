// pelliwend-bench: the production bench window. It takes pelliwend-cli batch's options; given
// them, it starts the run at once.
#include <QCommandLineParser>
#include <cstdio>

#include "BenchWindow.h"
#include "TApplication.h"
#include "RunSettings.h"

namespace {

// --help and --version answer on standard output and end; anything else is the window's.
bool Answered(const QStringList& Arguments) {
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("The production bench: programs modules on several ports at once, one "
                       "tile a port. Given the options of pelliwend-cli batch, it starts at "
                       "once."));
    AddRunOptions(Parser);
    const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show the options and end."));
    const QCommandLineOption Version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and end."));
    Parser.addOption(Help);
    Parser.addOption(Version);
    Parser.parse(Arguments);
    if (Parser.isSet(Help)) {
        QString Text = Parser.helpText();
        Text.replace(0, Text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: pelliwend-bench [--port COMn|DEVICE ...] [OPTIONS]"));
        std::fputs(Text.toLocal8Bit().constData(), stdout);
        return true;
    }
    if (Parser.isSet(Version)) {
        std::printf("pelliwend-bench %s\n", PELLIWEND_VERSION);
        return true;
    }
    return false;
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
    TBenchWindow Window;
    Window.show();
    Window.StartWith(QApplication::arguments());
    return TApplication::exec();
}
