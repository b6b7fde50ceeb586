// default: the module goes back to its defaults; then what it reports is shown.
#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"
#include "Profile.h"

namespace {

// Restores first and reads afterwards, on the same session, so what is printed comes from the
// module and not from a table of defaults kept here. Each step needs the one before it, and the
// first that fails ends the command.
int RunDefault(const TCommandContext& Context) {
    const std::optional<TPortChoice> Port = Context.Port();
    if (!Port) return EXIT_BAD_INPUT;
    TModuleSession Session(*Port);
    if (!OpenOrSay(Session)) return EXIT_FAILED;
    if (Session.RestoreDefaults() != TOutcome::Done) return Failed(Session.Failure());
    TModuleParams Params{};
    // By now the defaults are already in force. The message says so, because the command still
    // ends as failed and the user could otherwise believe that nothing had changed.
    if (Session.Read(Params) != TOutcome::Done)
        return Failed(QStringLiteral("The module restored its defaults, but reading them back "
                                     "failed: ") +
                      Session.Failure());
    // The JSON form carries no heading, so the output can be parsed as it is.
    if (Context.Parser.isSet(QStringLiteral("json")))
        Print(QString::fromUtf8(ProfileJson(Params)));
    else
        Print(QStringLiteral("Defaults restored; the module now holds:\n") + BlockTable(Params));
    return EXIT_DONE;
}

}  // namespace

TCommand DefaultCommand() {
    return {QStringLiteral("default"),
            QStringLiteral("Restores the module's defaults and prints the block it then holds."),
            QStringLiteral("[--json]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("json"),
                    QStringLiteral("Print the block as one JSON object instead of the table.")));
            },
            RunDefault};
}
