// batch: production programming on one port or several at once, from a profile and a plan, with
// node ids handed out once each, verified writes and a CSV record that survives a run cut short.
#include <QEventLoop>

#include "BatchConsole.h"
#include "Command.h"
#include "Console.h"
#include "Interrupt.h"
#include "ProductionRun.h"
#include "RunSettings.h"

namespace {

// Options that cannot be read end with EXIT_BAD_INPUT before a run exists; a run that does not
// start returns its own StartStatus, and any other ending its ExitStatus.
int RunBatch(const TCommandContext& Context) {
    const TRunOptionsResult Options = ReadRunOptions(Context.Parser, Context.GlobalPorts);
    if (!Options.Settings) {
        Complain(QStringLiteral("batch: ") + Options.Error);
        return EXIT_BAD_INPUT;
    }
    TRunSettings Settings = *Options.Settings;

    // Declared before Run and Console, so it outlives both. The handlers below use those two by
    // reference and are tied to Run, so they are disconnected when Run goes.
    TInterrupt Signals;
    TProductionRun Run(Settings);
    TBatchConsole Console(Run);
    QObject::connect(&Signals, &TInterrupt::StopRequested, &Run, [&] {
        Console.Say(
            QStringLiteral("stopping after the modules in hand (Ctrl+C again ends at once, "
                           "recording the module in hand)"));
        Run.RequestStop();
    });
    QObject::connect(&Signals, &TInterrupt::EndRequested, &Run, [&](const QString& Reason) {
        Console.Say(QStringLiteral("%1: ending now; the modules in hand are recorded").arg(Reason));
        Run.Interrupt(Reason);
    });

    QEventLoop Loop;
    // Connected before Start, yet a quit sent while the loop is not running has no effect. The
    // IsFinished check below covers a run that ends within Start, where exec would wait for a
    // signal already sent.
    QObject::connect(&Run, &TProductionRun::Finished, &Loop, &QEventLoop::quit);
    if (!Run.Start()) {
        Complain(Run.StartError());
        return Run.StartStatus();
    }
    if (!Run.IsFinished()) Loop.exec();
    // Takes the status lines away so that the summary does not run into them.
    Console.ClearStatus();
    for (const QString& Line : Run.SummaryLines()) PrintLine(Line);
    Signals.Done();
    return Run.ExitStatus();
}

}  // namespace

TCommand BatchCommand() {
    return {
        QStringLiteral("batch"),
        QStringLiteral("Programs modules on one port or several at once: profile, plan, "
                       "node ids, verified, logged."),
        QStringLiteral(
            "--port PORT... (--from FILE | --plan FILE.csv) [--node-id START] "
            "[--count N] [--log FILE.csv [--resume]] [--db CONNECTION --run NAME [--bench NAME]]"),
        [](QCommandLineParser& Parser) { AddRunOptions(Parser, TPortOption::Leave); },
        RunBatch,
        {QStringLiteral("port")}};
}
