// read: the module's parameter block as a table, as JSON, or saved as a profile.
#include <QSaveFile>

#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"
#include "Profile.h"

namespace {

// QSaveFile writes to a temporary file and puts it in place only at commit, so a failure on the
// way leaves an earlier profile of that name untouched.
bool SaveProfile(const QString& Path, const TModuleParams& Params) {
    QSaveFile File(Path);
    // The order matters: commit runs only after a successful write, and write returns -1 on an
    // error.
    if (File.open(QIODevice::WriteOnly) && File.write(ProfileJson(Params)) >= 0 && File.commit())
        return true;
    Complain(QStringLiteral("cannot write the profile %1 (%2)").arg(Path, File.errorString()));
    return false;
}

// Reads the block once and uses that one copy for both the output and the profile, so the two
// cannot differ.
int RunRead(const TCommandContext& Context) {
    const std::optional<TPortChoice> Port = Context.Port();
    if (!Port) return EXIT_BAD_INPUT;
    TModuleSession Session(*Port);
    if (!OpenOrSay(Session)) return EXIT_FAILED;
    TModuleParams Params{};
    if (Session.Read(Params) != TOutcome::Done) return Failed(Session.Failure());

    if (Context.Parser.isSet(QStringLiteral("json")))
        Print(QString::fromUtf8(ProfileJson(Params)));
    else
        Print(BlockTable(Params));
    // Saving comes after printing, so a profile that cannot be written still leaves the block on
    // the screen and changes only the exit status. An empty file name counts as no --save at all.
    const QString SavePath = Context.Parser.value(QStringLiteral("save"));
    if (!SavePath.isEmpty() && !SaveProfile(SavePath, Params)) return EXIT_FAILED;
    return EXIT_DONE;
}

}  // namespace

TCommand ReadCommand() {
    return {QStringLiteral("read"),
            QStringLiteral("Prints the module's parameter block; --save keeps it as a profile."),
            QStringLiteral("[--json] [--save FILE]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("json"),
                    QStringLiteral("One JSON object, the same as a profile, instead of the "
                                   "table.")));
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("save"),
                    QStringLiteral("Also write the block as a profile file for write --from and "
                                   "batch --from."),
                    QStringLiteral("FILE")));
            },
            RunRead};
}
