// Each command's main path against the simulated module, checked on what the simulator received
// and on the block it holds afterwards (its reply to the last read).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "CliRun.h"
#include "SimProcess.h"
#include "protocol.h"

namespace {

// 868 MHz, channel 7, RF 19200, power 2, serial 57600 7E2, Net ID 0A1B2C3D, Node ID 00C5.
const QByteArray SAMPLE_HEX = "07030502070102030A1B2C3D00C5";
// Decoded once here and shared by the tests; it has to stay below SAMPLE_HEX, because constants in
// one source file are initialised in the order they are defined. The 14 bytes are channel 07, band
// 03, RF rate 05, power 02, baud 07, data bits 01, stop bits 02, parity 03, then four bytes of Net
// ID and two of Node ID.
const QByteArray SAMPLE = QByteArray::fromHex(SAMPLE_HEX);

// Built from the program's own defaults rather than from a literal, so the tests that compare a
// simulator started without --block against it also require both sides to agree on the defaults.
QByteArray DefaultBlock() {
    TModuleParams Params;
    GetDefaultParams(Params);
    return ParamsToBytes(Params);
}

// The block the simulator last reported: its reply to the last read, less CR LF.
QByteArray LastReadReply(SimProcess& Sim) {
    // Requests and replies are paired by index, which holds only while each request before the
    // last read got exactly one reply; an unanswered request in between would shift the pairs.
    const QList<QByteArray> Received = Sim.Received();
    const QList<QByteArray> Sent = Sim.Sent();
    QByteArray Block;
    // Stops at the shorter list, so a last request still without a reply is passed over. A later
    // read overwrites an earlier one, and with no read at all the block stays empty and fails the
    // comparison in the caller.
    for (qsizetype i = 0; i < Received.size() && i < Sent.size(); ++i)
        if (Received[i] == CMD_READ) Block = Sent[i].left(PARAMS_SIZE);
    // A full reply is 16 bytes, 14 of parameters and then CR LF, which the cut to PARAMS_SIZE has
    // removed.
    return Block;
}

}  // namespace

TEST(CliCommands, IdentifyPrintsModelAndVersionAsTableAndJson) {
    SimProcess Sim({"--no-pace", "--model", "RX900", "--module-version", "2.7b"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Table = RunCli({"--port", Sim.Device(), "identify"});
    EXPECT_EQ(Table.Status, 0) << Table.Err.toStdString();
    EXPECT_EQ(Lines(Table.Out), (QStringList{"Model         RX900", "Version       2.7b"}));

    // The port option stands after the command this time and before it in the first run; both
    // orders must be accepted.
    const CliResult Json = RunCli({"identify", "--json", "--port", Sim.Device()});
    ASSERT_EQ(Json.Status, 0) << Json.Err.toStdString();
    const QJsonObject Object = QJsonDocument::fromJson(Json.Out.toUtf8()).object();
    EXPECT_EQ(Object.value("model").toString(), "RX900");
    EXPECT_EQ(Object.value("version").toString(), "2.7b");
    // The list covers both runs, since the simulator lives across them: one identification request
    // each, and no read or other traffic beside it.
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{CMD_IDENTIFY, CMD_IDENTIFY}));
}

// The module's text reaches the terminal only with its control characters spelled out. ESC becomes
// the four characters \x1b, CR becomes \x0d and DEL becomes \x7f. The backslash itself becomes
// \x5c, so that a module sending a literal backslash followed by "x1b" cannot be mistaken for one
// that sent ESC.
TEST(CliCommands, TextFromTheModuleCannotControlTheTerminal) {
    SimProcess Sim({"--no-pace", "--model", "A\x1b[2J\\", "--module-version", "1\r\x7f"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"--port", Sim.Device(), "identify"});
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_EQ(Lines(Result.Out),
              (QStringList{"Model         A\\x1b[2J\\x5c", "Version       1\\x0d\\x7f"}));
}

TEST(CliCommands, ReadShowsEveryFieldAsTheWindowDoes) {
    SimProcess Sim({"--no-pace", "--block", QString::fromLatin1(SAMPLE_HEX)});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"--port", Sim.Device(), "read"});
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    // The whole output is compared, so the order of the lines, the width of the label column and
    // the absence of any further line are all fixed here. The frequency is derived, not stored in
    // the block: channel 7 in the 868 MHz band gives 848.92 + 7 = 855.92 MHz.
    EXPECT_EQ(Lines(Result.Out), (QStringList{
                                     "Net ID        0A1B2C3D",
                                     "Node ID       00C5",
                                     "Baud rate     57600 bit/s",
                                     "Data bits     7",
                                     "Stop bits     2",
                                     "Parity        even",
                                     "Band          868 MHz",
                                     "Channel       7",
                                     "Frequency     855.92 MHz",
                                     "RF data rate  19200 bit/s",
                                     "Power         2",
                                 }));
    EXPECT_EQ(Sim.Received(), QList<QByteArray>{CMD_READ}) << "read sends the read request only";
}

TEST(CliCommands, FrequencyFollowsBandAndChannelAsInTheWindow) {
    struct Case {
        const char* Block;  // channel and band codes first
        const char* Shown;
        double MHz;
    };
    // Channels are 1 MHz apart, so each band is checked by a base plus the channel number. Band
    // code 01 has the base 413.92: channel 01 gives 414.92, and channel 28 hex, which is 40, gives
    // 453.92. Codes 02 and 04 are checked at both ends in the same way, and code 03 at channel 14
    // hex, which is 20: 848.92 + 20 = 868.92.
    for (const Case& C : {Case{"0101", "414.92 MHz", 414.92}, Case{"2801", "453.92 MHz", 453.92},
                          Case{"0102", "470.92 MHz", 470.92}, Case{"2802", "509.92 MHz", 509.92},
                          Case{"1403", "868.92 MHz", 868.92}, Case{"0104", "895.92 MHz", 895.92},
                          Case{"2804", "934.92 MHz", 934.92}}) {
        SCOPED_TRACE(C.Block);
        // The two bytes of the case and these twelve make up the 14 of a full block; only channel
        // and band differ between the cases. Each case needs a simulator of its own because the
        // block is given at its start.
        SimProcess Sim(
            {"--no-pace", "--block", QString::fromLatin1(C.Block) + "030703020101000000000000"});
        ASSERT_TRUE(Sim.Started());
        const CliResult Table = RunCli({"--port", Sim.Device(), "read"});
        EXPECT_TRUE(Table.Out.contains(QStringLiteral("Frequency     ") + C.Shown))
            << Table.Out.toStdString();
        const CliResult Json = RunCli({"--port", Sim.Device(), "read", "--json"});
        // JSON carries the frequency as a number without a unit, so it is compared as a double,
        // with the few units of rounding that EXPECT_DOUBLE_EQ allows.
        EXPECT_DOUBLE_EQ(
            QJsonDocument::fromJson(Json.Out.toUtf8()).object().value("frequency_mhz").toDouble(),
            C.MHz);
    }
}

TEST(CliCommands, ReadShowsCodesItDoesNotKnowAsUnknown) {
    // Band 5 and channel 0 and data bits 4: a module that holds what no list offers.
    SimProcess Sim({"--no-pace", "--block", "0005030703040101000000000000"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"--port", Sim.Device(), "read"});
    // Codes outside the lists are no failure: the read still succeeds and shows the raw code, so
    // that the user can see what the module holds.
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Out.contains("Band          unknown (code 5)")) << Result.Out.toStdString();
    EXPECT_TRUE(Result.Out.contains("Channel       unknown (code 0)"));
    EXPECT_TRUE(Result.Out.contains("Frequency     unknown"));
    EXPECT_TRUE(Result.Out.contains("Data bits     unknown (code 4)"));

    const CliResult Json = RunCli({"--port", Sim.Device(), "read", "--json"});
    const QJsonObject Object = QJsonDocument::fromJson(Json.Out.toUtf8()).object();
    // The key must be present with the value null. A missing key would give an undefined value,
    // for which isNull() is false, so leaving the field out fails here too.
    EXPECT_TRUE(Object.value("band_mhz").isNull());
    EXPECT_TRUE(Object.value("frequency_mhz").isNull());
    // One unknown field does not spoil the others: the power byte, 07, is still reported.
    EXPECT_EQ(Object.value("power").toInt(), 7);
}

TEST(CliCommands, ReadJsonThenWriteFromTheSavedProfileReproducesTheBlock) {
    QTemporaryDir Dir;
    const QString Profile = Dir.filePath("module.json");
    QString Printed;
    {
        // The inner scope destroys this simulator before the target is started, so the settings
        // can reach the second one only through the saved file.
        SimProcess Source({"--no-pace", "--block", QString::fromLatin1(SAMPLE_HEX)});
        ASSERT_TRUE(Source.Started());
        const CliResult Read =
            RunCli({"--port", Source.Device(), "read", "--json", "--save", Profile});
        ASSERT_EQ(Read.Status, 0) << Read.Err.toStdString();
        Printed = Read.Out;
    }
    // Compared byte for byte, line ends included, not merely as equal JSON.
    EXPECT_EQ(Printed.toUtf8(), ReadFile(Profile)) << "--save writes the object that --json prints";
    const QJsonObject Object = QJsonDocument::fromJson(ReadFile(Profile)).object();
    EXPECT_EQ(Object.value("format_version").toInt(), 1);
    EXPECT_EQ(Object.value("band_mhz").toInt(), 868);
    EXPECT_EQ(Object.value("channel").toInt(), 7);
    // The saved profile holds this derived value too, so the write further down must accept a
    // profile that contains it, although no byte of the block stands for it.
    EXPECT_DOUBLE_EQ(Object.value("frequency_mhz").toDouble(), 855.92);
    EXPECT_EQ(Object.value("rf_rate_bps").toInt(), 19200);
    EXPECT_EQ(Object.value("baud_rate_bps").toInt(), 57600);
    EXPECT_EQ(Object.value("parity").toString(), "even");
    EXPECT_EQ(Object.value("net_id").toString(), "0A1B2C3D");
    EXPECT_EQ(Object.value("node_id").toString(), "00C5");

    // Starts with the default block, which differs from the sample in every field, so a field lost
    // on the way through the profile would show.
    SimProcess Target({"--no-pace"});
    ASSERT_TRUE(Target.Started());
    const CliResult Write = RunCli({"--port", Target.Device(), "write", "--from", Profile});
    ASSERT_EQ(Write.Status, 0) << Write.Err.toStdString();
    EXPECT_TRUE(Write.Out.contains("Written and verified.")) << Write.Out.toStdString();
    // A verified write is four requests: read the present block, write the changed one, read it
    // back, and identify. The first read is there even though this profile names every field.
    EXPECT_EQ(Target.Received(), (QList<QByteArray>{CMD_READ, WriteFrame(ParamsFromBytes(SAMPLE)),
                                                    CMD_READ, CMD_IDENTIFY}));
    EXPECT_EQ(LastReadReply(Target), SAMPLE);
}

TEST(CliCommands, WriteSetsEachFieldByNameAndTellsWhatChanged) {
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    // Parity in capitals and identifiers in lower-case hex are given on purpose: the values must
    // be taken regardless of case, and the output further down shows them in its own form, "even"
    // and "00C5".
    const CliResult Result =
        RunCli({"--port", Sim.Device(),  "write",    "--channel",   "7",   "--band",
                "868",    "--rf-rate",   "19200",    "--power",     "2",   "--baud",
                "57600",  "--data-bits", "7",        "--stop-bits", "2",   "--parity",
                "EVEN",   "--net-id",    "0a1b2c3d", "--node-id",   "00c5"});
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    // The identification last: nothing follows its reply, whose length is not fixed.
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{CMD_READ, WriteFrame(ParamsFromBytes(SAMPLE)),
                                                 CMD_READ, CMD_IDENTIFY}));
    EXPECT_EQ(LastReadReply(Sim), SAMPLE);
    const QStringList Out = Lines(Result.Out);
    // The identification is the last request on the line but heads the output, so this line cannot
    // be printed until the exchange is over. Only the first ten characters, model, version and the
    // space behind them, are compared.
    EXPECT_EQ(Out.value(0).left(10), "PW433 1.0 ");
    EXPECT_TRUE(Out.contains("Channel: 20 -> 7"));
    EXPECT_TRUE(Out.contains("Band: 433 MHz -> 868 MHz"));
    EXPECT_TRUE(Out.contains("Node ID: 0000 -> 00C5"));
    EXPECT_TRUE(Out.contains("Parity: none -> even"));
    // All ten fields of the sample differ from the defaults, hence ten change lines between the
    // heading and the verdict, twelve in all.
    EXPECT_EQ(Out.size(), 1 + 10 + 1) << "one line per changed field between the module and "
                                         "the verdict:\n"
                                      << Result.Out.toStdString();
    EXPECT_EQ(Out.last(), "Written and verified.");
}

TEST(CliCommands, WriteKeepsWhatItIsNotToldFromTheModuleOrTheProfile) {
    QTemporaryDir Dir;
    // No identifiers and no power: those stay the module's; the option wins over the profile.
    const QString Profile =
        WriteFile(Dir.path(), "radio.json",
                  R"({"format_version": 1, "band_mhz": 915, "channel": 40, "rf_rate_bps": 1200,
            "baud_rate_bps": 9600, "data_bits": 8, "stop_bits": 1, "parity": "odd"})");
    // The module starts with the sample rather than the defaults, so that the power and
    // identifiers it keeps can be told from default values.
    SimProcess Sim({"--no-pace", "--block", QString::fromLatin1(SAMPLE_HEX)});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result =
        RunCli({"--port", Sim.Device(), "write", "--from", Profile, "--channel", "39"});
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    // Three sources meet in the expected block: power 2 and both identifiers from the module,
    // channel 39 from the option over the profile's 40, the rest from the profile. As codes, 915
    // MHz is 4, 1200 bit/s is 0, 9600 baud is 3, 8 data bits is 2 and odd parity is 2, which gives
    // 27 04 00 02 03 02 01 02 and then the unchanged identifiers.
    TModuleParams Expected = ParamsFromBytes(SAMPLE);
    Expected.Band = 4;
    Expected.Channel = 39;
    Expected.RFDataRate = 0;
    Expected.BaudRate = 3;
    Expected.DataBits = 2;
    Expected.StopBits = 1;
    Expected.Parity = 2;
    // Index 1 is the write, behind the read that fetched the present block. If it never came,
    // value() gives an empty array and the comparison fails without an index out of range.
    EXPECT_EQ(Sim.Received().value(1), WriteFrame(Expected));
    EXPECT_EQ(LastReadReply(Sim), ParamsToBytes(Expected));
}

TEST(CliCommands, WriteWithoutVerifyDoesNotReadBack) {
    SimProcess Sim({"--no-pace"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result =
        RunCli({"--port", Sim.Device(), "write", "--power", "3", "--no-verify"});
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    TModuleParams Expected = ParamsFromBytes(DefaultBlock());
    Expected.RFPower = 3;
    // Without verification only the second read falls away. The first stays, since the fields not
    // named on the command line come from it, and so does the identification.
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{CMD_READ, WriteFrame(Expected), CMD_IDENTIFY}));
}

TEST(CliCommands, WriteThatTheModuleDoesNotKeepFailsAndSaysWhichField) {
    // The simulator goes on answering but keeps its old block, so the failure can be noticed only
    // by reading back.
    SimProcess Sim({"--no-pace", "--ignore-writes"});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"--port", Sim.Device(), "write", "--channel", "21"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_TRUE(Result.Err.contains("Channel holds 20, not 21")) << Result.Err.toStdString();
    EXPECT_FALSE(Result.Out.contains("verified"));
    // As many requests as in a verified write that succeeds: the mismatch does not cut the
    // exchange short.
    EXPECT_EQ(Sim.Received().size(), 4);
}

TEST(CliCommands, DefaultRestoresThenShowsWhatTheModuleReports) {
    SimProcess Sim({"--no-pace", "--block", QString::fromLatin1(SAMPLE_HEX)});
    ASSERT_TRUE(Sim.Started());
    const CliResult Result = RunCli({"--port", Sim.Device(), "default", "--json"});
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    // The values shown come from a read made after the restore, not from the program's own table
    // of defaults.
    EXPECT_EQ(Sim.Received(), (QList<QByteArray>{CMD_DEFAULT, CMD_READ}));
    EXPECT_EQ(LastReadReply(Sim), DefaultBlock());
    const QJsonObject Object = QJsonDocument::fromJson(Result.Out.toUtf8()).object();
    EXPECT_EQ(Object.value("channel").toInt(), 20);
    EXPECT_EQ(Object.value("node_id").toString(), "0000");

    // An acknowledgement other than the expected one must fail the command, and the message quotes
    // what the module said instead.
    SimProcess Refusing({"--no-pace", "--ok", "NO"});
    ASSERT_TRUE(Refusing.Started());
    const CliResult Refused = RunCli({"--port", Refusing.Device(), "default"});
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_TRUE(Refused.Err.contains("\"NO\"")) << Refused.Err.toStdString();
}

TEST(CliCommands, PortNamesGoThroughThePortMappingAlsoFromTheEnvironment) {
    // Not used by name in this test: it works through its lifetime alone. Being declared before
    // the simulator, it is also destroyed after it.
    TempPorts Ports;
    SimProcess Sim({"--no-pace", "--link", "COM4"});
    ASSERT_TRUE(Sim.Started());
    // Lower case on purpose: the port name must lead to the link COM4 all the same.
    const CliResult Named = RunCli({"--port", "com4", "identify"});
    EXPECT_EQ(Named.Status, 0) << Named.Err.toStdString();
    // The second argument of RunCli stands for the port given by the environment, here with no
    // --port on the command line.
    const CliResult FromVariable = RunCli({"identify"}, "COM4");
    EXPECT_EQ(FromVariable.Status, 0) << FromVariable.Err.toStdString();
    // COM5 has no simulator behind it, so success shows that the option was taken and the variable
    // ignored.
    const CliResult OptionWins = RunCli({"identify", "--port", "COM4"}, "COM5");
    EXPECT_EQ(OptionWins.Status, 0) << OptionWins.Err.toStdString();
    // One request for each of the three runs, all at the same simulator: every way of naming the
    // port led to the same device.
    EXPECT_EQ(Sim.Received().size(), 3);
}

// Two statuses are kept apart: 1 when a properly named port or its device fails, 2 when the
// command line gives no usable port. Scripts can tell by it whether trying again makes sense.
TEST(CliCommands, PortProblemsEachGiveTheirStatusAndReason) {
    TempPorts Ports;
    Ports.Link(9, "/dev/pelliwend-no-such-device");
    for (const QStringList& Command :
         {QStringList{"read"}, QStringList{"identify"}, QStringList{"write", "--power", "1"},
          QStringList{"default"}}) {
        const CliResult Missing = RunCli(QStringList{"--port", "COM9"} + Command);
        EXPECT_EQ(Missing.Status, 1) << Command.first().toStdString();
        EXPECT_TRUE(Missing.Err.contains("/dev/pelliwend-no-such-device does not exist"))
            << Missing.Err.toStdString();
    }
    // The batch waits for its port to come; stopped, it ends as a failed port does.
    QTemporaryDir Dir;
    const QString Profile = WriteFile(Dir.path(), "p.json", R"({"format_version": 1})");
    CliProcess Batch(
        {"--port", "COM9", "batch", "--from", Profile, "--node-id", "0001", "--count", "1"});
    // The interrupt may be sent only once this text has appeared; sent earlier, it could hit the
    // process before it has begun to wait, and the test would check something else.
    EXPECT_TRUE(Batch.WaitForOutput("waiting for the port", 5000)) << Batch.Err().toStdString();
    Batch.Interrupt();
    const CliResult Stopped = Batch.Finish(5000);
    EXPECT_EQ(Stopped.Status, 1) << Stopped.Err.toStdString();

    const CliResult NoPort = RunCli({"read"});
    EXPECT_EQ(NoPort.Status, 2);
    // The message has to name the environment variable, the other way to give a port besides
    // --port.
    EXPECT_TRUE(NoPort.Err.contains("PELLIWEND_PORT")) << NoPort.Err.toStdString();

    const CliResult NotAPort = RunCli({"--port", "USB0", "read"});
    EXPECT_EQ(NotAPort.Status, 2);
    EXPECT_TRUE(NotAPort.Err.contains("\"USB0\"")) << NotAPort.Err.toStdString();

    // Unplugged after the read: the write finds the device gone, and names the device it had
    // opened, although the port's link has gone with it.
    SimProcess Leaving({"--no-pace", "--hangup-after", "1", "--link", "COM7"});
    // The simulator hangs up after its first reply. The write command's opening read uses that one
    // up, so the loss falls on the request that follows.
    ASSERT_TRUE(Leaving.Started());
    const CliResult Gone = RunCli({"--port", "COM7", "write", "--power", "1"});
    EXPECT_EQ(Gone.Status, 1);
    EXPECT_TRUE(Gone.Err.contains("The device of COM7 (" + Leaving.Device() + ") went away"))
        << Gone.Err.toStdString();
    EXPECT_FALSE(Gone.Out.contains("Written"));

    // Here the port opens normally and only the answer is missing, which must be told apart from a
    // missing or vanished device by its own message.
    SimProcess Silent({"--no-pace", "--silent"});
    ASSERT_TRUE(Silent.Started());
    for (const char* Command : {"identify", "read", "default"}) {
        const CliResult NoAnswer = RunCli({"--port", Silent.Device(), Command});
        EXPECT_EQ(NoAnswer.Status, 1) << Command;
        EXPECT_TRUE(NoAnswer.Err.contains("No answer"))
            << Command << ": " << NoAnswer.Err.toStdString();
    }
}

TEST(CliCommands, PortsListsEachPortWithItsDeviceAndWhetherItIsThere) {
    TempPorts Ports;
    SimProcess Sim({"--no-pace", "--link", "COM3"});
    ASSERT_TRUE(Sim.Started());
    Ports.Link(12, "/dev/pelliwend-no-such-device");
    const CliResult Result = RunCli({"ports"});
    ASSERT_EQ(Result.Status, 0) << Result.Err.toStdString();
    const QStringList Out = Lines(Result.Out);
    // Must stop the test when it fails, since the lines are indexed below. With the heading at
    // index 0, Out[n] is the line of COMn.
    ASSERT_EQ(Out.size(), 31) << "a heading and COM1 to COM30";
    EXPECT_TRUE(Out[3].startsWith("COM3 ")) << Out[3].toStdString();
    EXPECT_TRUE(Out[3].contains(" -> " + Sim.Device())) << Out[3].toStdString();
    EXPECT_TRUE(Out[3].contains("present"));
    EXPECT_TRUE(Out[12].contains("/dev/pelliwend-no-such-device  missing"))
        << Out[12].toStdString();
#ifdef __linux__
    // COM30 was given no link in this test, so the line shows the device that the mapping falls
    // back to; that name is particular to Linux.
    EXPECT_TRUE(Out[30].startsWith("COM30  /dev/ttyS9")) << Out[30].toStdString();
#endif

    const CliResult Json = RunCli({"ports", "--json"});
    const QJsonArray Array = QJsonDocument::fromJson(Json.Out.toUtf8()).array();
    ASSERT_EQ(Array.size(), 30);
    // The array has no heading, so its indexes are one lower than those of the table: 2 is COM3
    // and 11 is COM12.
    const QJsonObject Com3 = Array[2].toObject();
    EXPECT_EQ(Com3.value("port").toString(), "COM3");
    EXPECT_EQ(Com3.value("link_to").toString(), Sim.Device());
    EXPECT_TRUE(Com3.value("present").toBool());
    EXPECT_FALSE(Array[11].toObject().value("present").toBool());
}

TEST(CliCommands, PortsProbeListsOnlyThePortsWhereAModuleAnswered) {
    TempPorts Ports;
    // Every other port leads nowhere: the probe sends no byte to this machine's own ports.
    for (int Port = 1; Port <= 30; ++Port)
        if (Port != 3 && Port != 5) Ports.Link(Port, "/dev/pelliwend-no-such-device");
    SimProcess Answering(
        {"--no-pace", "--link", "COM3", "--model", "PW868", "--module-version", "2.1"});
    SimProcess Silent({"--no-pace", "--link", "COM5", "--silent"});
    // Both must be running before the probe: a silent port that is merely absent would make the
    // test pass without showing that unanswered ports are left out.
    ASSERT_TRUE(Answering.Started() && Silent.Started());

    const CliResult Result = RunCli({"ports", "--probe"});
    EXPECT_EQ(Result.Status, 0) << Result.Err.toStdString();
    const QStringList Out = Lines(Result.Out);
    // The heading and COM3. COM5 is present but silent and is dropped, as are the ports whose
    // device is missing.
    ASSERT_EQ(Out.size(), 2) << Result.Out.toStdString();
    EXPECT_TRUE(Out[0].startsWith("Port ")) << Out[0].toStdString();
    EXPECT_TRUE(Out[1].startsWith("COM3 ")) << Out[1].toStdString();
    EXPECT_TRUE(Out[1].contains("PW868 2.1")) << Out[1].toStdString();
    // Has to be checked before the next probe, which asks the silent port again and adds a second
    // request to this list.
    EXPECT_EQ(Silent.Received(), QList<QByteArray>{CMD_IDENTIFY}) << "asked once";

    const CliResult Json = RunCli({"ports", "--probe", "--json"});
    EXPECT_EQ(Json.Status, 0);
    const QJsonArray Array = QJsonDocument::fromJson(Json.Out.toUtf8()).array();
    ASSERT_EQ(Array.size(), 1) << Json.Out.toStdString();
    EXPECT_EQ(Array[0].toObject().value("port").toString(), "COM3");
    EXPECT_EQ(Array[0].toObject().value("model").toString(), "PW868");
    EXPECT_EQ(Array[0].toObject().value("version").toString(), "2.1");

    // With the answering module gone, COM5 is the one port still present, which is the "1 asked"
    // of the message. Finding no module gives status 1, so a script need not read the output.
    Answering.Stop();
    const CliResult None = RunCli({"ports", "--probe"});
    EXPECT_EQ(None.Status, 1);
    EXPECT_TRUE(None.Err.contains("no module answered on the ports present (1 asked)"))
        << None.Err.toStdString();
}

TEST(CliCommands, HelpAndVersionNeedNoPort) {
    const CliResult Version = RunCli({"--version"});
    EXPECT_EQ(Version.Status, 0);
    // Only the major version is fixed, so a new minor version does not break the test.
    EXPECT_TRUE(Version.Out.startsWith("pelliwend-cli 1.")) << Version.Out.toStdString();
    const CliResult Help = RunCli({"--help"});
    EXPECT_EQ(Help.Status, 0);
    // The two spaces before the name and the one after it match an entry in the list of commands;
    // the bare word elsewhere in the help text would not do.
    for (const char* Command : {"ports", "identify", "read", "write", "default", "batch"})
        EXPECT_TRUE(Help.Out.contains(QStringLiteral("  %1 ").arg(Command))) << Command;
    const CliResult WriteHelp = RunCli({"write", "--help"});
    EXPECT_EQ(WriteHelp.Status, 0);
    EXPECT_TRUE(WriteHelp.Out.contains("--node-id")) << WriteHelp.Out.toStdString();
    EXPECT_TRUE(WriteHelp.Out.contains("1 to 40"));
    // An unknown command is an error in the command line, so it gives 2, like a missing port, and
    // not 1.
    const CliResult Unknown = RunCli({"flash"});
    EXPECT_EQ(Unknown.Status, 2);

    // "/?", as Windows programs take it, is --help for the tool and for each command.
    const CliResult Switch = RunCli({"/?"});
    EXPECT_EQ(Switch.Status, 0);
    // Status 0 alone would not show that the switch was understood; the text must be the same as
    // that of --help, and for a command it must be that command's own help.
    EXPECT_EQ(Switch.Out, Help.Out);
    const CliResult WriteSwitch = RunCli({"write", "/?"});
    EXPECT_EQ(WriteSwitch.Status, 0);
    EXPECT_EQ(WriteSwitch.Out, WriteHelp.Out);
}
