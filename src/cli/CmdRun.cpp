// run: a production run kept in the database, as all its benches have made it: per bench and
// station what was programmed and what failed, the node ids used, the next, and the modules benches
// hold now; a dead bench's modules in hand recorded as interrupted; the run's rows as a CSV log.
#include <QDateTime>
#include <QFile>

#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"
#include "CsvRecord.h"
#include "CsvText.h"

#ifdef PELLIWEND_DATABASE
#include "DbAddress.h"
#include "DbSession.h"
#include "RunStore.h"
#endif

namespace {

// The option names are shared by RunCommand, which registers them, and RunRun, which reads them
// and puts them into its messages; a name changed here changes in both.
const QString DB = QStringLiteral("db");
const QString RUN = QStringLiteral("run");
const QString RELEASE = QStringLiteral("release-bench");
const QString CSV = QStringLiteral("csv");

#ifdef PELLIWEND_DATABASE

// Gives local time with its distance from UTC. Qt writes the offset only for a time that carries a
// fixed one, hence the second conversion: 12:00:00 UTC on a machine two hours ahead ends in
// T14:00:00+02:00.
QString Time(const QDateTime& Time) {
    QDateTime Local = Time.toLocalTime();
    Local = Local.toOffsetFromUtc(Local.offsetFromUtc());
    return Local.toString(Qt::ISODate);
}

// Prints one line per station, then the totals with what comes next, then one line for each module
// still in hand.
void PrintReport(const TRunReport& Report) {
    PrintLine(QStringLiteral("Run %1").arg(Report.Name));
    for (const TStationTally& Station : Report.Stations) {
        QString Line = QStringLiteral("  %1 %2: %3 programmed")
                           .arg(Station.Bench, Station.Port)
                           .arg(Station.Programmed);
        // A station that has used no node ids gets no empty brackets.
        if (!Station.NodeIds.isEmpty()) Line += QStringLiteral(" (%1)").arg(Station.NodeIds);
        PrintLine(Line + QStringLiteral(", %1 failed").arg(Station.Failed));
    }
    QString All =
        QStringLiteral("%1 programmed, %2 failed").arg(Report.Programmed).arg(Report.Failed);
    if (!Report.NodeIds.isEmpty()) All += QStringLiteral("; node ids %1").arg(Report.NodeIds);
    // Only a run that was given a count shows progress. Failed modules do not add to it: 40
    // programmed and 2 failed with a count of 100 reads "40 of 100 done".
    if (Report.Settings.contains(QStringLiteral("count")))
        All += QStringLiteral("; %1 of %2 done")
                   .arg(Report.Programmed)
                   .arg(Report.Settings.value(QStringLiteral("count")).toInt());
    // Three cases: a run that follows a plan names its next row and node id, one without a plan
    // has a PlanRow of 0 and names the node id alone, and an empty Next means the run has nothing
    // left to hand out.
    if (Report.Next && Report.Next->PlanRow > 0)
        All += QStringLiteral("; the next plan row is %1 (node id %2)")
                   .arg(Report.Next->PlanRow)
                   .arg(NodeIdText(Report.Next->NodeId));
    else if (Report.Next)
        All += QStringLiteral("; the next node id is %1").arg(NodeIdText(Report.Next->NodeId));
    else
        All += QStringLiteral("; nothing more to give");
    PrintLine(All + QLatin1Char('.'));
    for (const TInHandModule& Module : Report.InHand)
        PrintLine(QStringLiteral("In hand: %1 %2, node id %3%4, since %5")
                      .arg(Module.Bench, Module.Port, Module.NodeId,
                           Module.PlanRow > 0 ? QStringLiteral(" (plan row %1)").arg(Module.PlanRow)
                                              : QString(),
                           Time(Module.Since)));
}

// Reports its own failure, so the caller only has to end with a failed status.
bool WriteCsv(const QString& Path, const std::vector<TDbRow>& Rows) {
    // The heading comes from TCsvRecord, while the cells below are listed by hand; their order has
    // to follow the heading's, so a column added there needs its cell here. A PlanRow of 0 becomes
    // an empty cell.
    QByteArray Bytes = Csv::Row(TCsvRecord::Heading()).toUtf8() + '\n';
    for (const TDbRow& Row : Rows)
        // Cells from outside (the module's model, version, ...) as a spreadsheet must take them.
        Bytes += Csv::GuardedRow({Time(Row.Time), Row.Port, Row.Model, Row.Version, Row.NodeId,
                                  Row.PlanRow > 0 ? QString::number(Row.PlanRow) : QString(),
                                  Row.Outcome, Row.Detail, Row.HeldNetId, Row.HeldNodeId})
                     .toUtf8() +
                 '\n';
    // Opened only once all bytes are ready, since opening empties a file that is already there.
    QFile File(Path);
    // File writes are buffered, so a full disk may show only at the flush; without it the command
    // would report success for a file cut short.
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        File.write(Bytes) != Bytes.size() || !File.flush()) {
        Complain(QStringLiteral("run: cannot write %1 (%2)").arg(Path, File.errorString()));
        return false;
    }
    return true;
}

// Checks everything that can be judged from the command line first, with exit status 2, and only
// then connects; from there on a failure gives status 1.
int RunRun(const TCommandContext& Context) {
    const QCommandLineParser& Parser = Context.Parser;
    if (!Parser.isSet(DB)) {
        Complain(
            QStringLiteral("run: --db CONNECTION is needed: the database that keeps the runs"));
        return EXIT_BAD_INPUT;
    }
    // An empty name counts as none, so it leads to the list of runs.
    const QString Name = Parser.value(RUN);
    // Both options act on one run and would mean nothing for the list. When both are given without
    // a run, the message names --release-bench.
    if (Name.isEmpty() && (Parser.isSet(RELEASE) || Parser.isSet(CSV))) {
        Complain(QStringLiteral("run: --%1 needs --run NAME")
                     .arg(Parser.isSet(RELEASE) ? RELEASE : CSV));
        return EXIT_BAD_INPUT;
    }
    // This only reads the text; the connection is made by Open below.
    const TDbAddressResult Address = ParseDbAddress(Parser.value(DB));
    if (!Address.Address) {
        Complain(QStringLiteral("run: ") + Address.Error);
        return EXIT_BAD_INPUT;
    }
    // Declared before the store that works through it, so it is destroyed after the store.
    TDbSession Session(*Address.Address);
    if (!Session.Open()) {
        Complain(QStringLiteral("run: ") + Session.Error());
        return EXIT_FAILED;
    }
    TRunStore Store(Session);
    if (Name.isEmpty()) {
        // No value means the query failed; an empty list is a good answer from a database that has
        // no runs yet.
        const std::optional<QStringList> Runs = Store.Runs();
        if (!Runs) return Failed(Store.Error());
        if (Runs->isEmpty()) PrintLine(QStringLiteral("No runs yet; the tables are ready."));
        for (const QString& Run : *Runs) PrintLine(Run);
        return EXIT_DONE;
    }
    // Comes before the CSV and the report, so both are read from the database after the release is
    // recorded. A bench with nothing in hand gives 0, which is printed like any other number, and
    // the command goes on.
    if (Parser.isSet(RELEASE)) {
        const std::optional<int> Released = Store.ReleaseBench(Name, Parser.value(RELEASE));
        if (!Released) return Failed(Store.Error());
        PrintLine(QStringLiteral("The bench %1 had %2 module(s) in hand; recorded as interrupted, "
                                 "their node ids spent: set those modules aside.")
                      .arg(Parser.value(RELEASE))
                      .arg(*Released));
    }
    if (Parser.isSet(CSV)) {
        const std::optional<std::vector<TDbRow>> Rows = Store.Rows(Name);
        if (!Rows) return Failed(Store.Error());
        // Ends without the report when the file cannot be written; a release made above has been
        // recorded by then.
        if (!WriteCsv(Parser.value(CSV), *Rows)) return EXIT_FAILED;
    }
    // Read last, also when the run was only named, so --run alone is enough to see its state.
    const std::optional<TRunReport> Report = Store.Report(Name);
    if (!Report) return Failed(Store.Error());
    PrintReport(*Report);
    return EXIT_DONE;
}

#else

// Keeps the command in the list and its help working in a build without the database; whatever the
// options, running it fails with status 1.
int RunRun(const TCommandContext&) {
    Complain(QStringLiteral("run: this build of the program has no database support"));
    return EXIT_FAILED;
}

#endif

}  // namespace

// The options are registered in both kinds of build, so a command line is read the same way in
// each.
TCommand RunCommand() {
    return {QStringLiteral("run"),
            QStringLiteral("Shows a run kept in a database by several benches; releases a dead "
                           "bench's modules; writes the run's rows as CSV."),
            QStringLiteral("--db CONNECTION [--run NAME [--release-bench NAME] [--csv FILE]]"),
            [](QCommandLineParser& Parser) {
                // The parser knows no required options, so RunRun itself checks that this one was
                // given.
                Parser.addOption(QCommandLineOption(
                    DB,
                    QStringLiteral("The database: a libpq connection string, a postgresql:// "
                                   "address or a service name (the password from the password "
                                   "file or the service file)."),
                    QStringLiteral("CONNECTION")));
                Parser.addOption(QCommandLineOption(
                    RUN, QStringLiteral("The run; without it, the names of all runs."),
                    QStringLiteral("NAME")));
                Parser.addOption(QCommandLineOption(
                    RELEASE,
                    QStringLiteral("Records the modules a bench that is no longer running left in "
                                   "hand as interrupted, their node ids spent."),
                    QStringLiteral("NAME")));
                Parser.addOption(QCommandLineOption(
                    CSV, QStringLiteral("Writes the run's rows, of every bench, as the log does."),
                    QStringLiteral("FILE")));
            },
            RunRun};
}
