// batch: production programming from a profile, with stepped node ids and a CSV record.
#include <QRegularExpression>

#include "BatchRun.h"
#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"

namespace {

constexpr int MAX_COUNT = 65536;  // every node id once

int RunBatch(const TCommandContext& Context) {
    const QCommandLineParser& Parser = Context.Parser;
    const QString From = Parser.value(QStringLiteral("from"));
    if (From.isEmpty()) {
        Complain(QStringLiteral("batch: --from FILE is needed: the profile every module gets"));
        return EXIT_BAD_INPUT;
    }
    const std::optional<TEdits> Profile = EditsFromProfile(From);
    if (!Profile) return EXIT_BAD_INPUT;

    TBatchSettings Settings;
    Settings.Profile = *Profile;
    const TField* NodeField = FieldByKey(QStringLiteral("node_id"));
    const QString Start = Parser.value(QStringLiteral("node-id"));
    const std::optional<QByteArray> Code = CodeFromText(*NodeField, Start);
    if (!Code) {
        Complain(Start.isEmpty()
                     ? QStringLiteral("batch: --node-id START is needed: the first module's node "
                                      "id, %1")
                           .arg(AllowedValues(*NodeField))
                     : QStringLiteral("--node-id: \"%1\" is not allowed; use %2")
                           .arg(PrintableText(Start.toUtf8()), AllowedValues(*NodeField)));
        return EXIT_BAD_INPUT;
    }
    TEdits First;
    First.Set(*NodeField, *Code);
    First.ApplyTo(Settings.FirstNodeId);

    if (Parser.isSet(QStringLiteral("count"))) {
        const QString Text = Parser.value(QStringLiteral("count"));
        static const QRegularExpression Digits(QRegularExpression::anchoredPattern("[0-9]{1,6}"));
        const bool Number = Digits.match(Text).hasMatch();
        const int Count = Number ? Text.toInt() : 0;
        if (Count < 1 || Count > MAX_COUNT) {
            Complain(QStringLiteral("--count: \"%1\" is not allowed; use 1 to %2")
                         .arg(PrintableText(Text.toUtf8()))
                         .arg(MAX_COUNT));
            return EXIT_BAD_INPUT;
        }
        Settings.Count = Count;
    }
    const std::optional<TPortChoice> Port = Context.Port();
    if (!Port) return EXIT_BAD_INPUT;

    TBatchLog Log;
    const QString LogPath = Parser.value(QStringLiteral("log"));
    if (!LogPath.isEmpty() && !Log.Open(LogPath))
        return Failed(QStringLiteral("cannot open the log %1 (%2)").arg(LogPath, Log.Error()));

    TModuleSession Session(*Port);
    if (!OpenOrSay(Session)) return EXIT_FAILED;
    TBatchRun Run(Session, Settings, LogPath.isEmpty() ? nullptr : &Log);
    return Run.Run();
}

}  // namespace

TCommand BatchCommand() {
    return {QStringLiteral("batch"),
            QStringLiteral("Programs modules one after another: profile, stepped node id, "
                           "verified, logged."),
            QStringLiteral("--from FILE --node-id START [--count N] [--log FILE.csv]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("from"),
                    QStringLiteral("The profile every module gets; fields it leaves out keep "
                                   "each module's own, and its node_id is not used."),
                    QStringLiteral("FILE")));
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("node-id"),
                    QStringLiteral("The first module's node id, 4 hexadecimal digits; each "
                                   "verified module steps it on by one (0000 after FFFF)."),
                    QStringLiteral("START")));
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("count"),
                    QStringLiteral("End after this many modules programmed and verified "
                                   "(without it, Ctrl+C ends the run after the module in hand)."),
                    QStringLiteral("N")));
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("log"),
                    QStringLiteral("Append one CSV row per module (time, model, version, node "
                                   "id, outcome, detail) as each is finished."),
                    QStringLiteral("FILE.csv")));
            },
            RunBatch};
}
