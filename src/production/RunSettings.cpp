/*
 * Turns a command line into the settings of a production run, or into one message about the first
 * thing wrong with it. The profile and plan files are read here as well, because the plan decides
 * whether a first node id is needed and how high the count may go; so the plan comes before both
 * in the order of checks. Repeated options have to be looked for before the values are read, since
 * the parser's single-value lookup quietly takes the last one given.
 */
#include "RunSettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <set>

#include "BlockText.h"
#include "Plan.h"
#include "PortChoice.h"
#include "Profile.h"

namespace {

const QString PORT = QStringLiteral("port");
const QString FROM = QStringLiteral("from");
const QString PLAN = QStringLiteral("plan");
const QString NODE_ID = QStringLiteral("node-id");
const QString COUNT = QStringLiteral("count");
const QString LOG = QStringLiteral("log");
const QString RESUME = QStringLiteral("resume");
const QString DB = QStringLiteral("db");
const QString RUN = QStringLiteral("run");
const QString BENCH = QStringLiteral("bench");

TRunOptionsResult OptionsRefused(const QString& Message) {
    TRunOptionsResult Result;
    Result.Error = Message;
    return Result;
}

}  // namespace

void AddRunOptions(QCommandLineParser& Parser, TPortOption Port) {
    // When --port is left out of the parser, the ports reach ReadRunOptions through its Ports
    // argument instead.
    if (Port == TPortOption::Add)
        Parser.addOption(QCommandLineOption(
            PORT,
            QStringLiteral("A port to program modules on: a name (COM1) or a device path, which "
                           "may be a pattern such as /dev/serial/by-id/*. Once per port."),
            QStringLiteral("COMn|DEVICE")));
    Parser.addOption(QCommandLineOption(
        FROM,
        QStringLiteral("The profile every module gets; fields it leaves out keep each module's "
                       "own, and its node_id is not used."),
        QStringLiteral("FILE")));
    Parser.addOption(QCommandLineOption(
        PLAN,
        QStringLiteral("One row per module: a heading of field names (node_id, net_id, "
                       "channel, ...) and each module's values, laid over --from. Rows are used "
                       "in order, each once."),
        QStringLiteral("FILE.csv")));
    Parser.addOption(QCommandLineOption(
        NODE_ID,
        QStringLiteral("The first module's node id, 4 hexadecimal digits; each verified module "
                       "steps it on by one (0000 after FFFF). Not with a plan that gives node "
                       "ids."),
        QStringLiteral("START")));
    Parser.addOption(QCommandLineOption(
        COUNT,
        QStringLiteral("End after this many modules programmed and verified (with a plan: its "
                       "rows; without either, Ctrl+C ends the run after the modules in hand)."),
        QStringLiteral("N")));
    Parser.addOption(QCommandLineOption(
        LOG,
        QStringLiteral("One CSV row per module (time, port, model, version, node id, outcome, "
                       "...), written whole and synced to disk as each is finished."),
        QStringLiteral("FILE.csv")));
    // Without a value name this is a plain flag, so it is read with isSet and takes no text.
    Parser.addOption(QCommandLineOption(
        RESUME,
        QStringLiteral("Go on with the run that --log records: node ids and plan rows it shows "
                       "as programmed, or that a module may hold, are not given again. The log "
                       "must exist and be read whole.")));
    Parser.addOption(QCommandLineOption(
        DB,
        QStringLiteral("Share the run with other benches through this PostgreSQL database: a "
                       "libpq connection string (\"host=... dbname=...\"), a postgresql:// "
                       "address or a service name. The password comes from the password file "
                       "(PGPASSFILE, ~/.pgpass) or the service file, never from here."),
        QStringLiteral("CONNECTION")));
    Parser.addOption(QCommandLineOption(
        RUN,
        QStringLiteral("The run's name in the database (with --db): the first bench stores its "
                       "settings, every other must bring the same."),
        QStringLiteral("NAME")));
    Parser.addOption(QCommandLineOption(
        BENCH,
        QStringLiteral("This bench's name in the run (with --db); the host name unless given."),
        QStringLiteral("NAME")));
}

// Returns a message for the first option given more than once, or an empty string. Options named
// in Lists may repeat.
QString RepeatedOption(const QCommandLineParser& Parser, const QStringList& Lists) {
    std::set<QString> Checked;
    for (const QString& Name : Parser.optionNames()) {
        // The parser lists a name once for each time it was given, so the set keeps a repeated
        // option from being looked at again.
        if (!Checked.insert(Name).second || Lists.contains(Name)) continue;
        // A flag has no values, so --resume given twice passes.
        if (Parser.values(Name).size() > 1)
            return QStringLiteral("--%1 is given %2 times; it takes one value")
                .arg(Name)
                .arg(Parser.values(Name).size());
    }
    return {};
}

TRunOptionsResult ReadRunOptions(const QCommandLineParser& Parser, const QStringList& Ports) {
    TRunSettings Settings;
    Settings.Ports = Ports;
    // The names found are asked first because --port may not be defined in this parser, and Qt
    // warns when an undefined option's values are read. Ports from the caller come before those
    // from the options.
    if (Parser.optionNames().contains(PORT)) Settings.Ports += Parser.values(PORT);
    if (Settings.Ports.isEmpty())
        return OptionsRefused(
            QStringLiteral("no port given: use --port COMn or --port DEVICE, once per "
                           "port, or set %1")
                .arg(QLatin1String(PORT_VARIABLE)));
    for (const QString& Port : Settings.Ports)
        if (!ParsePortChoice(Port))
            return OptionsRefused(
                QStringLiteral("--port: \"%1\" is neither a port name (COM1 to COM255) "
                               "nor a device path")
                    .arg(PrintableText(Port.toUtf8())));
    // Compares the text exactly, so COM3 and com3 both stay in the list; they meet again when
    // stations are added, where ports are compared by name.
    Settings.Ports.removeDuplicates();

    Settings.ProfileFile = Parser.value(FROM);
    Settings.PlanFile = Parser.value(PLAN);
    // Either file is enough: a plan can stand alone, its empty cells leaving each module its own
    // value.
    if (Settings.ProfileFile.isEmpty() && Settings.PlanFile.isEmpty())
        return OptionsRefused(
            QStringLiteral("--from FILE is needed: the profile every module gets (or "
                           "--plan FILE.csv, one row per module)"));
    if (!Settings.ProfileFile.isEmpty()) {
        const TProfileResult Profile = ReadProfileFile(Settings.ProfileFile);
        if (!Profile.Ok) return OptionsRefused(Profile.Error);
        Settings.Profile = Profile.Edits;
    }
    if (!Settings.PlanFile.isEmpty()) {
        const TPlanResult Plan = ReadPlanFile(Settings.PlanFile);
        if (!Plan.Ok) return OptionsRefused(Plan.Error);
        // A plan that was read has at least one row, so an empty Settings.Plan means below that no
        // plan was given.
        Settings.Plan = Plan.Rows;
    }

    // The option is checked through the same field as a plan's node_id column, so both accept the
    // same text and give the same message of allowed values.
    const TField* NodeField = FieldByKey(QStringLiteral("node_id"));
    const QString Start = Parser.value(NODE_ID);
    if (Settings.PlanGivesNodeIds()) {
        // Refused rather than ignored, as there would be two sources for each module's node id.
        if (Parser.isSet(NODE_ID))
            return OptionsRefused(
                QStringLiteral("--node-id: the plan %1 gives each module its node id; "
                               "leave --node-id out")
                    .arg(Settings.PlanFile));
    } else {
        const std::optional<QByteArray> Code = CodeFromText(*NodeField, Start);
        // An option left out and a value that is not allowed both end here. isSet tells them
        // apart, so an empty value given on purpose gets the second message.
        if (!Code)
            return OptionsRefused(
                Start.isEmpty() && !Parser.isSet(NODE_ID)
                    ? QStringLiteral("--node-id START is needed: the first module's node id, %1")
                          .arg(AllowedValues(*NodeField))
                    : QStringLiteral("--node-id: \"%1\" is not allowed; use %2")
                          .arg(PrintableText(Start.toUtf8()), AllowedValues(*NodeField)));
        // High byte first, as when a plan is read: the bytes 01 and 02 make 0102.
        Settings.FirstNodeId = quint16(quint8(Code->at(0)) << 8 | quint8(Code->at(1)));
    }

    if (Parser.isSet(COUNT)) {
        const QString Text = Parser.value(COUNT);
        // At most six digits, so toInt cannot overflow. Signs, spaces and letters do not match;
        // Count is then 0 and falls to the same range check as a typed 0.
        static const QRegularExpression Digits(QRegularExpression::anchoredPattern("[0-9]{1,6}"));
        const bool Number = Digits.match(Text).hasMatch();
        const int Count = Number ? Text.toInt() : 0;
        // A plan caps the count at its rows, since each row is used once: with 12 rows, 13 is
        // refused.
        const int Most = Settings.Plan.empty() ? MAX_RUN_COUNT : int(Settings.Plan.size());
        if (Count < 1 || Count > Most)
            return OptionsRefused(
                QStringLiteral("--count: \"%1\" is not allowed; use 1 to %2%3")
                    .arg(PrintableText(Text.toUtf8()))
                    .arg(Most)
                    .arg(Settings.Plan.empty() ? QString() : QStringLiteral(" (the plan's rows)")));
        Settings.Count = Count;
    } else if (!Settings.Plan.empty()) {
        // A plan without --count runs to its last row. With neither, Count stays unset and the run
        // has no target to reach.
        Settings.Count = int(Settings.Plan.size());
    }

    Settings.LogPath = Parser.value(LOG);
    Settings.Resume = Parser.isSet(RESUME);
    // Only the path is checked here; the log itself is not opened yet.
    if (Settings.Resume && Settings.LogPath.isEmpty())
        return OptionsRefused(
            QStringLiteral("--resume needs --log FILE.csv: the record of the run to "
                           "go on with"));

    Settings.Database = Parser.value(DB);
    Settings.RunName = Parser.value(RUN);
    Settings.BenchName = Parser.value(BENCH);
    // The two differ just when one is given without the other; both or neither pass.
    if (Settings.Database.isEmpty() != Settings.RunName.isEmpty())
        return OptionsRefused(Settings.Database.isEmpty()
                                  ? QStringLiteral("--run needs --db CONNECTION: the database "
                                                   "that keeps the run")
                                  : QStringLiteral("--db needs --run NAME: the run's name in "
                                                   "the database"));
    // Testing the database alone is enough: the check above has already tied the run name to it.
    if (!Settings.BenchName.isEmpty() && Settings.Database.isEmpty())
        return OptionsRefused(
            QStringLiteral("--bench names a bench of a run in a database; "
                           "give --db and --run too"));
    // Only --resume is turned away here; --log beside --db is let through.
    if (Settings.Resume && !Settings.Database.isEmpty())
        return OptionsRefused(
            QStringLiteral("--resume is for a run on --log alone; a run in "
                           "the database goes on where it stands"));

    TRunOptionsResult Result;
    Result.Settings = Settings;
    return Result;
}

// Arguments begins with the program's name, as Qt's parser skips the first entry. parse is used
// and not process, which would print the error and end the program itself instead of leaving the
// message to the caller.
TRunOptionsResult ParseRunOptions(const QStringList& Arguments) {
    QCommandLineParser Parser;
    AddRunOptions(Parser);
    if (!Parser.parse(Arguments)) return OptionsRefused(Parser.errorText());
    // No option here takes a loose argument, so one left over, such as a second file name after
    // --from, is refused instead of being dropped.
    if (!Parser.positionalArguments().isEmpty())
        return OptionsRefused(
            QStringLiteral("unexpected argument \"%1\"").arg(Parser.positionalArguments().first()));
    // Only --port may be given several times, once per port.
    const QString Repeated = RepeatedOption(Parser, {PORT});
    if (!Repeated.isEmpty()) return OptionsRefused(Repeated);
    return ReadRunOptions(Parser);
}
