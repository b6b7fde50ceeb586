// write: the fields given, over the module's current block or a profile, written and read back.
#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"

namespace {

int RunWrite(const TCommandContext& Context) {
    const QCommandLineParser& Parser = Context.Parser;
    TEdits Edits;
    const QString From = Parser.value(QStringLiteral("from"));
    if (!From.isEmpty()) {
        const std::optional<TEdits> Profile = EditsFromProfile(From);
        if (!Profile) return EXIT_BAD_INPUT;
        Edits = *Profile;
    }
    const std::optional<TEdits> Options = EditsFromOptions(Parser);
    if (!Options) return EXIT_BAD_INPUT;
    Edits.Merge(*Options);
    if (Edits.IsEmpty() && From.isEmpty()) {
        Complain(
            QStringLiteral("write: nothing to write; give the fields to set (--channel 20 "
                           "...) or --from FILE"));
        return EXIT_BAD_INPUT;
    }
    const std::optional<TPortChoice> Port = Context.Port();
    if (!Port) return EXIT_BAD_INPUT;

    TModuleSession Session(*Port);
    if (!OpenOrSay(Session)) return EXIT_FAILED;
    TIdentification Id;
    if (Session.Identify(Id) != TOutcome::Done) return Failed(Session.Failure());
    TModuleParams Before{};
    if (Session.Read(Before) != TOutcome::Done) return Failed(Session.Failure());
    TModuleParams Wanted = Before;
    Edits.ApplyTo(Wanted);

    PrintLine(QStringLiteral("%1 on %2").arg(IdentificationText(Id), ChoiceDescription(*Port)));
    if (Session.Write(Wanted) != TOutcome::Done) return Failed(Session.Failure());
    const QStringList Changes = BlockChanges(Before, Wanted);
    for (const QString& Change : Changes) PrintLine(Change);
    if (Changes.isEmpty()) PrintLine(QStringLiteral("No field changed."));

    if (Parser.isSet(QStringLiteral("no-verify"))) {
        PrintLine(QStringLiteral("Written (not read back)."));
        return EXIT_DONE;
    }
    TModuleParams Held{};
    if (Session.Read(Held) != TOutcome::Done)
        return Failed(
            QStringLiteral("The module confirmed the write, but reading it back failed: ") +
            Session.Failure());
    if (Held != Wanted)
        return Failed(QStringLiteral("The module confirmed the write but does not hold it: ") +
                      NotHeld(Wanted, Held) + QLatin1Char('.'));
    PrintLine(QStringLiteral("Written and verified."));
    return EXIT_DONE;
}

}  // namespace

TCommand WriteCommand() {
    return {QStringLiteral("write"),
            QStringLiteral("Writes the fields given over the module's block or a profile, then "
                           "reads it back to verify."),
            QStringLiteral("[--from FILE] [--no-verify] [--channel N --band MHZ ...]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("from"),
                    QStringLiteral("Start from this profile instead of the module's own block "
                                   "(fields it leaves out keep the module's value); the field "
                                   "options still win over it."),
                    QStringLiteral("FILE")));
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("no-verify"),
                    QStringLiteral("Do not read the block back after writing.")));
                AddFieldOptions(Parser);
            },
            RunWrite};
}
