// pelliwend-sim: a simulated radio module on a pseudo-terminal, for trying, testing and measuring
// the tool without hardware. Run it with --help for the options.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <optional>

#include "OpenWatch.h"
#include "PortLink.h"
#include "Pty.h"
#include "SimControl.h"
#include "SimLog.h"
#include "SimLoop.h"
#include "SimModule.h"
#include "SimOptions.h"
#include "SimSignals.h"

namespace {
// Hands back the status it is given, so main can print and leave in one statement; where the
// result is dropped, the message is just a warning.
int Fail(const QString& Message, int Status) {
    std::fprintf(stderr, "pelliwend-sim: %s\n", qPrintable(Message));
    return Status;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication Application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelliwend-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLIWEND_VERSION));

    const TSimOptionsResult Parsed = ParseSimOptions(QCoreApplication::arguments());
    if (Parsed.HelpShown) return 0;
    // Status 2 stands for a wrong command line, 1 for a failure while setting up.
    if (!Parsed.Options) return Fail(Parsed.Error + QStringLiteral(" (see --help)"), 2);
    const TSimOptions& Options = *Parsed.Options;

    QString Error;
    // Installed before the device and the link exist, so that from then on SIGTERM asks for an end
    // instead of killing the process.
    if (!SimSignals::Install(Error)) return Fail(Error, 1);
    TPty Pty;
    if (!Pty.Open()) return Fail(Pty.Error(), 1);
    TOpenWatch Users;
    if (!Users.Start(Pty.SlavePath()))
        Fail(QStringLiteral("cannot watch the device; replies to a closed port are kept"), 0);
    TPortLink Link;
    if (Options.LinkPort != 0 && !Link.Make(Options.LinkPort, Pty.SlavePath(), Error))
        return Fail(Error, 1);

    SimLog::Line(QFile::encodeName(Pty.SlavePath()));
    // Module, control and series all refer to this object, so it is declared before them and
    // outlives them.
    TSimOptions Live = Options;  // what --control switches
    TSimModule Module(Live);
    std::optional<TSimControl> Control;
    if (Live.Control) Control.emplace(Live, Module, Pty, Users, Link);
    // Built before the loop runs, since it copies Live as the first module's options.
    TSimSeries Series(Live, Module, Pty, Users, Link);
    if (Live.Series.Active()) SimLog::Line("## module 1 " + QFile::encodeName(Pty.SlavePath()));
    return RunModule(Pty, Users, Module, Live, Control ? &*Control : nullptr, &Series);
}
