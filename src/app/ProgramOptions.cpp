/*
 * Sorts the command line into run, help, version or refusal, then prints the answer where one is
 * due. The parser only reads argv and changes nothing in it, so the toolkit's options are still
 * there when main hands the same argv to the application object. It checks those options against
 * fixed name tables, and the first argument that asks for help or version, or is not accepted,
 * settles the outcome. The caller must test the action before it makes the application object.
 */
#include "ProgramOptions.h"

#include <QStringList>

#include "ParentConsole.h"

namespace {

// Options of Qt's application objects (QGuiApplication, QApplication and the X11 platform). Qt
// takes them with one dash or two.
const char* const TOOLKIT_OPTIONS_WITH_VALUE[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "name",          "visual",
    "style",           "stylesheet",
};
const char* const TOOLKIT_FLAGS[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};
// Options Qt takes only as -name=value.
const char* const TOOLKIT_OPTIONS_JOINED[] = {"style", "stylesheet", "qmljsdebugger"};

bool IsOneOf(const QString& Name, const char* const* Begin, const char* const* End) {
    for (auto Known = Begin; Known != End; ++Known)
        if (Name == QLatin1String(*Known)) return true;
    return false;
}

// Takes the table's length from its type, so a name added to a table needs no count changed.
template <std::size_t N>
bool IsOneOf(const QString& Name, const char* const (&Names)[N]) {
    return IsOneOf(Name, Names, Names + N);
}

// The message goes in bare: AnswerProgramOptions puts the program's name before it and the hint at
// --help after it.
TProgramOptions Refused(const QString& Error) {
    TProgramOptions Options;
    Options.Action = TProgramOptions::TAction::Refuse;
    Options.Error = Error;
    return Options;
}

}  // namespace

TProgramOptions ParseProgramOptions(int argc, const char* const* argv) {
    TProgramOptions Options;
    for (int i = 1; i < argc; ++i) {
        const QString Argument = QString::fromLocal8Bit(argv[i]);
        if (Argument == QLatin1String("-h") || Argument == QLatin1String("--help")) {
            Options.Action = TProgramOptions::TAction::ShowHelp;
            return Options;
        }
        if (Argument == QLatin1String("-v") || Argument == QLatin1String("--version")) {
            Options.Action = TProgramOptions::TAction::ShowVersion;
            return Options;
        }
        if (!Argument.startsWith(QLatin1Char('-')) || Argument == QLatin1String("-"))
            return Refused(QStringLiteral("unexpected argument '%1'").arg(Argument));
        // Strips one dash or two, so -platform and --platform both look up "platform"; a lone "--"
        // leaves an empty name and is refused below as unknown.
        const QString Name = Argument.mid(Argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype Equals = Name.indexOf(QLatin1Char('='));
        // For -style=fusion the name up to the sign, "style", is in the joined table and passes;
        // -platform=xcb is not, and ends as an unknown option.
        if (Equals > 0 && IsOneOf(Name.left(Equals), TOOLKIT_OPTIONS_JOINED)) continue;
        if (IsOneOf(Name, TOOLKIT_FLAGS)) continue;
        if (IsOneOf(Name, TOOLKIT_OPTIONS_WITH_VALUE)) {
            if (i + 1 >= argc) return Refused(QStringLiteral("'%1' needs a value").arg(Argument));
            // Steps over the value unread, so in "-platform -h" the -h counts as the platform's
            // name and brings no help.
            ++i;
            continue;
        }
        return Refused(QStringLiteral("unknown option '%1'").arg(Argument));
    }
    return Options;
}

QString ProgramHelp() {
    return QStringLiteral(
        "Usage: pelliwend [options]\n"
        "Opens the window that configures a radio transceiver module on a serial port.\n"
        "\n"
        "Options:\n"
        "  -h, --help        Show this help and exit.\n"
        "  -v, --version     Show the program's version and exit.\n"
        "\n"
        "The options of the Qt toolkit pass on to it, among them:\n"
        "  -platform NAME    The platform plugin: xcb, wayland, offscreen, ...\n"
        "  -display DISPLAY  The X display to open the window on.\n"
        "\n"
        "The command-line companion pelliwend-cli reads, writes and batch-programs\n"
        "modules without the window.\n");
}

// PELLIWEND_VERSION must be a string literal, as it is joined to its neighbours at compile time.
QString ProgramVersion() { return QStringLiteral("pelliwend " PELLIWEND_VERSION "\n"); }

int AnswerProgramOptions(const TProgramOptions& Options) {
    switch (Options.Action) {
        case TProgramOptions::TAction::RunWindow:
            return -1;
        case TProgramOptions::TAction::ShowHelp:
            PrintToCommandLine(1, ProgramHelp().toLocal8Bit());
            return 0;
        case TProgramOptions::TAction::ShowVersion:
            PrintToCommandLine(1, ProgramVersion().toLocal8Bit());
            return 0;
        case TProgramOptions::TAction::Refuse:
            PrintToCommandLine(
                2, QStringLiteral("pelliwend: %1 (try --help)\n").arg(Options.Error).toLocal8Bit());
            return 2;
    }
    // Reached only if Action holds none of the four values.
    return 2;
}
