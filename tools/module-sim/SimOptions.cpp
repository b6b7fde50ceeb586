/*
 * Turns the command line into a TSimOptions, an error text or printed help. ParseSimOptions
 * declares the options, lets Qt split the arguments, answers help and version, and then checks the
 * values with the small parsers above it, which return nothing for bad text. The first bad value
 * ends the parse with its message. The fields collect in a local TSimOptions that goes into the
 * result at the very end, so a caller finds either complete options or none. ParseCount and
 * ParseMiss also serve the items of --next, which are read along with the series options.
 */
#include "SimOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

#include "HexBytes.h"

// Refuses by returning nothing, so a caller can tell a wrong value from a valid 0. Text that is
// empty, not a decimal number or too big for an int fails in toInt; the range check then takes out
// negatives and values above Max, Max itself being allowed.
std::optional<int> ParseCount(const QString& Text, int Max) {
    bool ok = false;
    const int Value = Text.toInt(&ok);
    if (!ok || Value < 0 || Value > Max) return std::nullopt;
    return Value;
}

// "4:1" gives After 4 and Count 1, and "0:2" misses the very first two requests. "4:0" is refused,
// as a stretch of no requests would miss nothing.
std::optional<TMiss> ParseMiss(const QString& Text) {
    // Two values at this limit add up to 2,000,000,000, which a 32-bit int still holds.
    constexpr int MaxCount = 1000000000;
    const QStringList Parts = Text.split(QLatin1Char(':'));
    // Exactly one colon is wanted: "4" splits into one part and "4:1:2" into three. An empty half,
    // as in ":1", passes here but fails in ParseCount.
    if (Parts.size() != 2) return std::nullopt;
    const std::optional<int> After = ParseCount(Parts[0], MaxCount);
    const std::optional<int> Count = ParseCount(Parts[1], MaxCount);
    if (!After || !Count || *Count < 1) return std::nullopt;
    return TMiss{*After, *Count};
}

namespace {

// "COM3", "com3" or "3".
std::optional<int> ParsePortName(const QString& Text) {
    // Anchored at both ends, so "COM3x" does not match; static, so that the pattern is built once.
    static const QRegularExpression Pattern(QStringLiteral("^(?:COM)?([0-9]{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = Pattern.match(Text);
    if (!Match.hasMatch()) return std::nullopt;
    // At most three digits were captured, so toInt cannot overflow; what is left to refuse is 0
    // and 256 to 999. "COM003" gives 3.
    const int Port = Match.captured(1).toInt();
    if (Port < 1 || Port > 255) return std::nullopt;
    return Port;
}

// Asked before toLatin1, which would put a substitute in place of a character above 0xFF instead
// of failing. U+00E9 passes, U+20AC does not.
bool IsLatin1(const QString& Text) {
    for (const QChar c : Text) {
        if (c.unicode() > 0xFF) return false;
    }
    return true;
}

}  // namespace

// Every early return leaves Result.Options empty with either Error or HelpShown set, and main
// tells the cases apart by that. Of an option given more than once value() takes the last, while
// --miss, --reply and --next go through values() and take each in turn.
TSimOptionsResult ParseSimOptions(const QStringList& Arguments) {
    QCommandLineParser Parser;
    // Qt wraps the options' descriptions but not this one: its lines stay within 80 columns.
    Parser.setApplicationDescription(QStringLiteral(
        "A simulated radio module on a pseudo-terminal. Prints the device path as its\n"
        "first line, then one line per frame: \"<- \" received, \"-> \" sent, \"?? \" skipped\n"
        "bytes, in hexadecimal; \"## \" lines tell of the module's own doings.\n"
        "Identifies as <model>_SIM<version>; read, write and restore work on a 14-byte\n"
        "block that starts as the default block. Every reply ends with CR LF. What it\n"
        "sends while nobody has the device open is lost, as on a real port.\n"
        "SIGUSR1 switches answering off and on; SIGTERM, SIGINT and SIGHUP end it."));
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption Link(QStringLiteral("link"),
                                  QStringLiteral("Make the port link COM<n> to the device in the "
                                                 "ports directory while running."),
                                  QStringLiteral("COMn"));
    const QCommandLineOption Block(
        QStringLiteral("block"),
        QStringLiteral("Start with this parameter block (28 hexadecimal digits) instead of the "
                       "default block."),
        QStringLiteral("hex"));
    const QCommandLineOption Model(QStringLiteral("model"),
                                   QStringLiteral("Model name in the identification (PW433)."),
                                   QStringLiteral("name"));
    const QCommandLineOption Version(QStringLiteral("module-version"),
                                     QStringLiteral("Version in the identification (1.0)."),
                                     QStringLiteral("text"));
    const QCommandLineOption NoPace(
        QStringLiteral("no-pace"),
        QStringLiteral("Take each request and send each reply at once instead of at "
                       "9600 baud."));
    const QCommandLineOption Silent(
        QStringLiteral("silent"),
        QStringLiteral("Start not answering (requests are logged, not acted on)."));
    const QCommandLineOption Delay(QStringLiteral("delay"),
                                   QStringLiteral("Wait this long before each reply."),
                                   QStringLiteral("ms"));
    const QCommandLineOption Ok(QStringLiteral("ok"),
                                QStringLiteral("Answer write and restore with this text (OK)."),
                                QStringLiteral("text"));
    const QCommandLineOption Split(QStringLiteral("split"),
                                   QStringLiteral("Send each reply in two bursts this far apart."),
                                   QStringLiteral("ms"));
    const QCommandLineOption Reply(
        QStringLiteral("reply"),
        QStringLiteral("Answer command byte CMD with exactly these bytes, no CR LF added "
                       "(repeatable). The request is still acted on."),
        QStringLiteral("CMD=hex"));
    const QCommandLineOption Answers(
        QStringLiteral("answers"),
        QStringLiteral("Stop answering (and acting) after this many replies."),
        QStringLiteral("n"));
    const QCommandLineOption Hangup(
        QStringLiteral("hangup-after"),
        QStringLiteral("Close the pseudo-terminal after this many replies, then exit."),
        QStringLiteral("n"));
    const QCommandLineOption Control(
        QStringLiteral("control"),
        QStringLiteral("Take commands on standard input that switch faults while running: "
                       "answer, silent, delay <ms>, split <ms>, ok <hex>, reply <hex>|off, "
                       "send <hex>, hangup <ms> (then a new device), clear. Each is confirmed "
                       "on stdout as \"## <command>\"."));
    const QCommandLineOption IgnoreWrites(
        QStringLiteral("ignore-writes"),
        QStringLiteral("Confirm each write but keep the block as it was, so that it reads back "
                       "different."));
    const QCommandLineOption SilentAfterWrite(
        QStringLiteral("silent-after-write"),
        QStringLiteral("Store a write but never answer it, and answer nothing after (\"## "
                       "silent-after-write\"). Each request it takes counts as a reply for "
                       "--hangup-after and --leave-after."));
    const QCommandLineOption LateOk(
        QStringLiteral("late-ok"),
        QStringLiteral("Store a write at once but answer it this much later (\"## late-ok\"); "
                       "requests that come meanwhile are answered after it."),
        QStringLiteral("ms"));
    const QCommandLineOption HangupAfterWrite(
        QStringLiteral("hangup-after-write"),
        QStringLiteral("Store a write, then hang the line up before the answer (\"## "
                       "hangup-after-write\") and end, or with --leave-after leave."));
    const QCommandLineOption FirstReads(
        QStringLiteral("first-reads"),
        QStringLiteral("Answer the first reads with these bytes, one item a read, no CR LF "
                       "added (a boot banner, a short reply); later reads answer the block."),
        QStringLiteral("hex[:hex...]"));
    const QCommandLineOption Miss(
        QStringLiteral("miss"),
        QStringLiteral("After n replies, take the next k requests without acting on or answering "
                       "them (\"## miss\" each), then answer again; the line stays (repeatable). "
                       "Each counts as a reply, for this option's n too."),
        QStringLiteral("n:k"));
    // An option must be added before parse() runs, or it would be refused as unknown. The same
    // objects later serve as keys for isSet() and value().
    Parser.addOptions({Link, Block, Model, Version, NoPace, Silent, Delay, Ok, Split, Reply,
                       Answers, Hangup, Control, IgnoreWrites, SilentAfterWrite, LateOk,
                       HangupAfterWrite, FirstReads, Miss});
    // --leave-after, --next, --gap and --swap have no object here; ReadSeriesOptions looks them up
    // by name.
    AddSeriesOptions(Parser);

    TSimOptionsResult Result;
    // parse() reports an unknown option or a missing value back to this function, where process()
    // would print the message and end the program itself.
    if (!Parser.parse(Arguments)) {
        Result.Error = Parser.errorText();
        return Result;
    }
    // --help-all, which Qt's parser lists beside --help, shows the same.
    if (Parser.isSet(QStringLiteral("help")) || Parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(Parser.helpText()), stdout);
        std::fflush(stdout);
        Result.HelpShown = true;
        return Result;
    }
    if (Parser.isSet(QStringLiteral("version"))) {
        std::printf("pelliwend-sim %s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::fflush(stdout);
        Result.HelpShown = true;
        return Result;
    }
    // The simulator takes options alone. As help and version were dealt with first, --help beside
    // a stray word still shows the help.
    if (!Parser.positionalArguments().isEmpty()) {
        Result.Error =
            QStringLiteral("Unexpected argument: %1").arg(Parser.positionalArguments()[0]);
        return Result;
    }

    TSimOptions Options;
    // Comes before the options are read, so that the block holds the default parameters unless
    // --block replaces them below.
    GetDefaultParams(Options.Block);
    constexpr int MaxCount = 1000000000;

    if (Parser.isSet(Link)) {
        const std::optional<int> Port = ParsePortName(Parser.value(Link));
        if (!Port) {
            Result.Error =
                QStringLiteral("--link wants COM1 to COM255, not \"%1\"").arg(Parser.value(Link));
            return Result;
        }
        // Accepted ports start at 1, so none collides with the 0 that means no link.
        Options.LinkPort = *Port;
    }
    if (Parser.isSet(Block)) {
        const std::optional<QByteArray> Bytes = ParseHexBytes(Parser.value(Block));
        // The size is checked here so that ParamsFromBytes gets exactly PARAMS_SIZE bytes. Two
        // digits make a byte, hence 2 * PARAMS_SIZE in the message.
        if (!Bytes || Bytes->size() != PARAMS_SIZE) {
            Result.Error = QStringLiteral("--block wants %1 hexadecimal digits, not \"%2\"")
                               .arg(2 * PARAMS_SIZE)
                               .arg(Parser.value(Block));
            return Result;
        }
        Options.Block = ParamsFromBytes(*Bytes);
    }
    // One pass for the three text options, each paired with the field it fills; the first entry
    // spells out the pair type for the other two. An absent option leaves the default from
    // TSimOptions, while one given with an empty value does overwrite it.
    for (const auto& [Option, Field] : {std::pair{&Model, &Options.Model},
                                        {&Version, &Options.Version},
                                        {&Ok, &Options.OkText}}) {
        if (!Parser.isSet(*Option)) continue;
        const QString Value = Parser.value(*Option);
        if (!IsLatin1(Value)) {
            Result.Error =
                QStringLiteral("--%1 wants single-byte characters").arg(Option->names()[0]);
            return Result;
        }
        *Field = Value.toLatin1();
    }
    Options.Pace = !Parser.isSet(NoPace);
    Options.Silent = Parser.isSet(Silent);
    Options.Control = Parser.isSet(Control);
    // No conflict is looked for yet: that waits until --late-ok has been read as well.
    Options.Faults.IgnoreWrites = Parser.isSet(IgnoreWrites);
    Options.Faults.SilentAfterWrite = Parser.isSet(SilentAfterWrite);
    Options.Faults.HangupAfterWrite = Parser.isSet(HangupAfterWrite);
    if (Parser.isSet(FirstReads)) {
        const std::optional<QList<QByteArray>> Items = ParseHexList(Parser.value(FirstReads));
        if (!Items) {
            Result.Error = QStringLiteral("--first-reads wants HEX[:HEX...], not \"%1\"")
                               .arg(Parser.value(FirstReads));
            return Result;
        }
        Options.Faults.FirstReads = *Items;
    }
    // The stretches are kept in command-line order, neither sorted nor merged here.
    for (const QString& Value : Parser.values(Miss)) {
        const std::optional<TMiss> Stretch = ParseMiss(Value);
        if (!Stretch) {
            Result.Error =
                QStringLiteral("--miss wants N:K, K requests missed after N replies, not \"%1\"")
                    .arg(Value);
            return Result;
        }
        Options.Faults.Misses.append(*Stretch);
    }

    // Writes the message itself, so on an empty return the caller has just to return Result. Call
    // it for options that are set: an absent one has an empty text, which ParseCount refuses.
    const auto ReadNumber = [&](const QCommandLineOption& Option, int Max) -> std::optional<int> {
        const std::optional<int> Value = ParseCount(Parser.value(Option), Max);
        if (!Value) {
            Result.Error = QStringLiteral("--%1 wants a number from 0 to %2, not \"%3\"")
                               .arg(Option.names()[0])
                               .arg(Max)
                               .arg(Parser.value(Option));
        }
        return Value;
    };
    if (Parser.isSet(Delay)) {
        const std::optional<int> Value = ReadNumber(Delay, MAX_OPTION_MS);
        if (!Value) return Result;
        Options.DelayMs = *Value;
    }
    if (Parser.isSet(LateOk)) {
        // Stored straight into the optional, where 0 is a value of its own, distinct from the
        // option being absent. --split, --answers and --hangup-after work the same way.
        Options.Faults.LateOkMs = ReadNumber(LateOk, MAX_OPTION_MS);
        if (!Options.Faults.LateOkMs) return Result;
    }
    if (Parser.isSet(Split)) {
        Options.SplitMs = ReadNumber(Split, MAX_OPTION_MS);
        if (!Options.SplitMs) return Result;
    }
    if (Parser.isSet(Answers)) {
        Options.Answers = ReadNumber(Answers, MaxCount);
        if (!Options.Answers) return Result;
    }
    if (Parser.isSet(Hangup)) {
        Options.HangupAfter = ReadNumber(Hangup, MaxCount);
        if (!Options.HangupAfter) return Result;
    }

    for (const QString& Value : Parser.values(Reply)) {
        // The item is split at its first equals sign. "01=0D0A" has it at 2, which gives command
        // 0x01 and the two bytes 0D 0A. "1=0D" has it at 1 and is refused, since the command must
        // be two digits. Without a sign indexOf gives -1 and neither part is parsed.
        const qsizetype Equals = Value.indexOf(QLatin1Char('='));
        const std::optional<QByteArray> Command =
            Equals == 2 ? ParseHexBytes(Value.left(2)) : std::nullopt;
        const std::optional<QByteArray> Bytes =
            Equals >= 0 ? ParseHexBytes(Value.mid(Equals + 1)) : std::nullopt;
        if (!Command || !Bytes) {
            Result.Error =
                QStringLiteral("--reply wants CMD=HEX, e.g. 01=0D0A, not \"%1\"").arg(Value);
            return Result;
        }
        // The key is an unsigned byte, so "F1" is stored as 0xF1 even where char is signed. A
        // second --reply for the same command replaces the first.
        Options.FixedReplies[static_cast<std::uint8_t>(Command->at(0))] = *Bytes;
    }

    // Each of the three decides what becomes of the answer to a write, so they cannot be combined.
    // ParseNext makes the same check for the faults of a later module.
    if (!WriteFaultsAgree(Options.Faults)) {
        Result.Error = QStringLiteral(
            "--silent-after-write, --late-ok and --hangup-after-write exclude each other");
        return Result;
    }
    // Fills Options.Series in place and puts its message into Result.Error, so a failure needs no
    // more than the return.
    if (!ReadSeriesOptions(Parser, Options.Series, Result.Error)) return Result;
    Result.Options = Options;
    return Result;
}
