// pelliwend-cli: the command-line companion of the window, for scripts and for programming modules
// in numbers. The global options come before the command, the command's own after it (--port is
// taken in either place).
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include "Command.h"
#include "Console.h"
#include "HelpSwitch.h"
#include "RunSettings.h"

namespace {

// Built on the first call and kept until the program ends, so main may hold a pointer to an entry.
// The order here is the order in the help.
const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> All{PortsCommand(), IdentifyCommand(), ReadCommand(),
                                           WriteCommand(), DefaultCommand(),  BatchCommand(),
                                           RunCommand()};
    return All;
}

// Several changes only the help text; how often --port may really be given is checked in main.
QCommandLineOption PortOption(bool Several = false) {
    return QCommandLineOption(
        QStringLiteral("port"),
        (Several ? QStringLiteral("A port to work on, once per port: a name as the window lists "
                                  "it (COM1), a device path, or a pattern such as "
                                  "/dev/serial/by-id/*. Without it, the environment variable %1.")
                 : QStringLiteral("The port: a name as the window lists it (COM1), or a device "
                                  "path. Without it, the environment variable %1."))
            .arg(QLatin1String(PORT_VARIABLE)),
        QStringLiteral("COMn|DEVICE"));
}

// Help that fits a console of 80 columns: a longer line goes on in the next, under the text of a
// table row or of the usage line, or at its own indent.
QString FitToColumns(const QString& Help) {
    constexpr qsizetype Columns = 80;
    // The matched part gives the width at which continued lines start. "Usage: pelliwend-cli " is
    // 21 characters, and a command row, two spaces and a name padded to 10, gives 12. The last
    // alternative also matches nothing at all, so every line has an indent, if only 0.
    static const QRegularExpression Hanging(QStringLiteral("^(Usage: \\S+ |\\s+\\S+\\s{2,}|\\s*)"));
    QStringList Lines;
    for (QString Line : Help.split(QLatin1Char('\n'))) {
        const qsizetype Indent = Hanging.match(Line).capturedLength(1);
        while (Line.size() > Columns) {
            // Searches backwards from position 80, so the piece before the space is at most 80
            // characters long; the space itself is dropped.
            const qsizetype Break = Line.lastIndexOf(QLatin1Char(' '), Columns);
            // No space after the indent means one long word, which stays whole. Without this check
            // the line would be broken inside its own indent and never get shorter, so the loop
            // would not end.
            if (Break <= Indent) break;
            Lines << Line.left(Break);
            Line = QString(Indent, QLatin1Char(' ')) + Line.mid(Break + 1);
        }
        Lines << Line;
    }
    return Lines.join(QLatin1Char('\n'));
}

QString ToolHelp(const QCommandLineParser& Parser) {
    QString Help = Parser.helpText();
    // The first line of Qt's help is its own usage line, which knows nothing of commands; only
    // that line is replaced.
    Help.replace(0, Help.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: pelliwend-cli [--port COMn|DEVICE] COMMAND [OPTIONS]"));
    Help += QStringLiteral("\nCommands:\n");
    for (const TCommand& Command : Commands())
        Help += QStringLiteral("  %1%2\n").arg(Command.Name.leftJustified(10), Command.Summary);
    // These lines are broken by hand to fit within 80 columns, so FitToColumns leaves them as they
    // are.
    Help += QStringLiteral(
        "\n\"pelliwend-cli COMMAND --help\" tells more of each.\n"
        "Exit status: 0 done, 1 the port or the module failed, 2 a wrong option, value or\n"
        "profile (nothing was sent), 3 batch stopped before its --count.\n");
    return FitToColumns(Help);
}

QString CommandHelp(const QCommandLineParser& Parser, const TCommand& Command) {
    QString Help = Parser.helpText();
    const qsizetype LineEnd = Help.indexOf(QLatin1Char('\n'));
    // Trimmed because a command without arguments would leave a space at the end. The arguments of
    // a longer one are wrapped under the command's name by FitToColumns.
    Help.replace(0, LineEnd,
                 QStringLiteral("Usage: pelliwend-cli [--port COMn|DEVICE] %1 %2")
                     .arg(Command.Name, Command.Arguments)
                     .trimmed());
    return FitToColumns(Help);
}

// Returns the exit status as well, so that main can complain and leave in one statement.
int BadInput(const QString& Message) {
    Complain(Message + QStringLiteral(" (see --help)"));
    return EXIT_BAD_INPUT;
}

// The port from the command's --port, the global one, or the environment, in that order. A command
// that takes several ports gets the global ones (its own it reads itself), or else the
// environment's.
void TakePort(const QString& CommandValue, const QStringList& GlobalValues,
              TCommandContext& Context) {
    const QString GlobalValue = GlobalValues.isEmpty() ? QString() : GlobalValues.first();
    Context.GlobalPorts = GlobalValues;
    // The environment counts only when no --port was given in either place; it is added as a
    // single entry.
    if (CommandValue.isEmpty() && GlobalValues.isEmpty() &&
        !qEnvironmentVariableIsEmpty(PORT_VARIABLE))
        Context.GlobalPorts << qEnvironmentVariable(PORT_VARIABLE);
    QString Text = CommandValue.isEmpty() ? GlobalValue : CommandValue;
    // Remembered so that the message about a bad name says where it came from, the option or the
    // variable.
    QString Source = QStringLiteral("--port");
    if (Text.isEmpty()) {
        Text = qEnvironmentVariable(PORT_VARIABLE);
        Source = QLatin1String(PORT_VARIABLE);
    }
    if (Text.isEmpty()) {
        // Stored, not printed: commands such as run need no port and must work without one. The
        // text appears only when a command asks through Port().
        Context.PortProblem =
            QStringLiteral("no port given: use --port COMn or --port DEVICE, or set %1")
                .arg(QLatin1String(PORT_VARIABLE));
        return;
    }
    // A name that cannot be read is held back in the same way, so a wrong value in the environment
    // does not stop a command that uses no port.
    Context.Choice = ParsePortChoice(Text);
    if (!Context.Choice)
        Context.PortProblem =
            QStringLiteral("%1: \"%2\" is neither a port name (COM1 to COM255) nor a device path")
                .arg(Source, Text);
}

}  // namespace

std::optional<TPortChoice> TCommandContext::Port() const {
    if (!Choice) Complain(PortProblem);
    return Choice;
}

// Reads the command line in two passes: one parser for the options before the command, a second
// for the command and what follows it. The checks end with status 2 before the command runs, so
// nothing has been sent by then.
int main(int argc, char** argv) {
    // Set before the application object exists, so that messages from its construction are held
    // back too.
    KeepQtMessagesQuiet();
    QCoreApplication Application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelliwend-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLIWEND_VERSION));

    QCommandLineParser Global;
    Global.setApplicationDescription(
        QStringLiteral("Configures a radio transceiver module on a serial port from the command "
                       "line: identify it, read and write its parameters, restore its defaults, "
                       "and program modules one after another with verified writes."));
    // Without this the first parser would reject the command's options as unknown. With "--port
    // COM3 read --json" it takes --port and leaves "read" and "--json" for the second.
    Global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption Help = Global.addHelpOption();
    const QCommandLineOption Version = Global.addVersionOption();
    const QCommandLineOption Port = PortOption();
    Global.addOption(Port);
    Global.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    // parse() returns errors to the caller, where process() would print them and exit by itself,
    // with its own wording and status.
    if (!Global.parse(WithHelpSwitchSpelledOut(QCoreApplication::arguments())))
        return BadInput(Global.errorText());
    if (Global.isSet(Version)) {
        PrintLine(QStringLiteral("pelliwend-cli ") + QCoreApplication::applicationVersion());
        return EXIT_DONE;
    }
    const QStringList Rest = Global.positionalArguments();
    // --help-all, which Qt's parser lists beside --help, shows the same help.
    const QString HelpAll = QStringLiteral("help-all");
    if (Global.isSet(Help) || Global.isSet(HelpAll)) {
        Print(ToolHelp(Global));
        return EXIT_DONE;
    }
    // A missing command is an error even though the help is shown: the complaint goes to standard
    // error and the status is 2.
    if (Rest.isEmpty()) {
        Complain(QStringLiteral("no command given"));
        Print(ToolHelp(Global));
        return EXIT_BAD_INPUT;
    }

    const TCommand* Chosen = nullptr;
    for (const TCommand& Command : Commands())
        if (Command.Name == Rest.first()) Chosen = &Command;
    if (!Chosen) return BadInput(QStringLiteral("unknown command \"%1\"").arg(Rest.first()));

    QCommandLineParser Parser;
    Parser.setApplicationDescription(Chosen->Summary);
    const QCommandLineOption CommandHelpOption = Parser.addHelpOption();
    Parser.addOption(PortOption(Chosen->Lists.contains(QStringLiteral("port"))));
    Chosen->AddOptions(Parser);
    // parse() skips the first argument as the program's name, so the command's name takes that
    // place and only what follows it is read.
    QStringList Arguments = Rest;
    Arguments.first().prepend(QStringLiteral("pelliwend-cli "));
    if (!Parser.parse(Arguments))
        return BadInput(QStringLiteral("%1: %2").arg(Chosen->Name, Parser.errorText()));
    // Answered before the checks below, so help is shown even beside a stray argument or a
    // repeated option.
    if (Parser.isSet(CommandHelpOption) || Parser.isSet(HelpAll)) {
        Print(CommandHelp(Parser, *Chosen));
        return EXIT_DONE;
    }
    if (!Parser.positionalArguments().isEmpty())
        return BadInput(QStringLiteral("%1: unexpected argument \"%2\"")
                            .arg(Chosen->Name, Parser.positionalArguments().first()));
    const QStringList PortNames = Global.values(Port) + Parser.values(QStringLiteral("port"));
    // Each parser is looked at by itself, so one --port before the command and one after it pass
    // here; the count of both together below catches them.
    for (const QCommandLineParser* Given : {&Global, &Parser}) {
        const QString Repeated = RepeatedOption(*Given, Chosen->Lists);
        if (!Repeated.isEmpty())
            return BadInput(QStringLiteral("%1: %2").arg(Chosen->Name, Repeated));
    }
    if (!Chosen->Lists.contains(QStringLiteral("port")) && PortNames.size() > 1)
        return BadInput(QStringLiteral("%1: --port is given %2 times; it takes one port")
                            .arg(Chosen->Name)
                            .arg(PortNames.size()));

    // Holds a reference to Parser, which lives until main returns and so outlasts the command's
    // run.
    TCommandContext Context{Parser, std::nullopt, {}, {}};
    TakePort(Parser.value(QStringLiteral("port")), Global.values(Port), Context);
    // What the command returns becomes the exit status of the program.
    return Chosen->Run(Context);
}
