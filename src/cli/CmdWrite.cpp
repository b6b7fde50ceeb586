// write: the fields given, over the module's current block or a profile, written and read back.
#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"

namespace {

// Settles the edits before it touches the port, so mistakes in the options or the profile end the
// command without a byte sent. Then it reads the block, lays the edits over it, writes, and reads
// back unless told not to.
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
    // The options are merged over the profile and win: a profile with channel 20 and --channel 30
    // writes 30.
    Edits.Merge(*Options);
    // Only a call without --from is turned away here. A profile that sets no field goes on, and
    // the module's own block is written back to it.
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
    // The identification comes last: its reply has no fixed length, so the link lets the line go
    // quiet for a while after it before it sends anything more.
    TModuleParams Before{};
    if (Session.Read(Before) != TOutcome::Done) return Failed(Session.Failure());
    // Before stays untouched, because the report of changes compares it with Wanted.
    TModuleParams Wanted = Before;
    Edits.ApplyTo(Wanted);
    // Checked after the edits are applied, so an unknown code that a given field replaces does not
    // stand in the way.
    const std::vector<TUnknownCode> Unknown = UnknownCodes(Wanted);
    if (!Unknown.empty()) {
        Complain(QStringLiteral("The module's block holds codes this program does not know, so it "
                                "cannot be the base of a write; nothing was written: %1.")
                     .arg(UnknownCodesText(Unknown, TSetBy::Option)));
        return EXIT_BAD_INPUT;
    }

    if (Session.Write(Wanted) != TOutcome::Done) return Failed(Session.Failure());
    // The report is collected and printed only after the module has been identified, so that its
    // name can head the lines. The block is written even when no field differs.
    QStringList Report = BlockChanges(Before, Wanted);
    if (Report.isEmpty()) Report << QStringLiteral("No field changed.");
    // From here on a failure is kept in Status instead of returned at once: the write is already
    // confirmed, and the user should still see which module it went to and what was changed.
    int Status = EXIT_DONE;
    if (Parser.isSet(QStringLiteral("no-verify"))) {
        Report << QStringLiteral("Written (not read back).");
    } else {
        TModuleParams Held{};
        if (Session.Read(Held) != TOutcome::Done) {
            Status = Failed(
                QStringLiteral("The module confirmed the write, but reading it back failed: ") +
                Session.Failure());
        } else if (Held != Wanted) {
            // A mismatch is told apart by whether the block read back has unknown codes, which
            // makes it invalid rather than merely different.
            const QString What = UnknownCodes(Held).empty()
                                     ? QStringLiteral("does not hold it")
                                     : QStringLiteral("reads back a block that is not valid");
            Status = Failed(QStringLiteral("The module confirmed the write but %1: %2.")
                                .arg(What, NotHeld(Wanted, Held)));
        } else {
            Report << QStringLiteral("Written and verified.");
        }
    }
    // A failed identify changes only the heading line; the exit status still speaks for the write
    // and its check.
    TIdentification Id;
    const QString Module = Session.Identify(Id) == TOutcome::Done
                               ? IdentificationText(Id)
                               : QStringLiteral("A module that did not identify itself");
    PrintLine(QStringLiteral("%1 on %2").arg(Module, Session.Shown()));
    for (const QString& Line : Report) PrintLine(Line);
    return Status;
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
