// identify: the model and version the module reports.
#include <QJsonDocument>
#include <QJsonObject>

#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"

namespace {

// Opens the port, asks once and prints the answer; there is no second try here. Without a usable
// port it returns EXIT_BAD_INPUT, while a port that does not open or a module that does not answer
// counts as a failure.
int RunIdentify(const TCommandContext& Context) {
    const std::optional<TPortChoice> Port = Context.Port();
    if (!Port) return EXIT_BAD_INPUT;
    TModuleSession Session(*Port);
    if (!OpenOrSay(Session)) return EXIT_FAILED;
    TIdentification Id;
    if (Session.Identify(Id) != TOutcome::Done) return Failed(Session.Failure());
    if (Context.Parser.isSet(QStringLiteral("json"))) {
        // The JSON object takes both strings as the session delivered them, since the JSON writer
        // escapes control characters itself. The plain lines below have no such escaping and pass
        // the strings through PrintableText.
        const QJsonObject Object{{QStringLiteral("model"), Id.Model},
                                 {QStringLiteral("version"), Id.Version}};
        Print(QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Indented)));
    } else {
        PrintLine(QStringLiteral("Model         ") + PrintableText(Id.Model));
        PrintLine(QStringLiteral("Version       ") + PrintableText(Id.Version));
    }
    return EXIT_DONE;
}

}  // namespace

TCommand IdentifyCommand() {
    return {QStringLiteral("identify"), QStringLiteral("Prints the module's model and version."),
            QStringLiteral("[--json]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("json"),
                    QStringLiteral("One JSON object with the fields model and version.")));
            },
            RunIdentify};
}
