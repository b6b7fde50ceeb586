// Values and profiles that must not reach a module: each ends with status 2 and one message that
// names the field and what it allows, and the simulator on the port receives nothing at all.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CliRun.h"
#include "SimProcess.h"

namespace {

// One row of the table: a command line, the profile it may need and the fragments its error must
// show. Name also becomes the last part of the test's name, so it has to be unique and made of
// letters and digits.
struct BadInput {
    const char* Name;
    QStringList Arguments;  // after "--port DEVICE"
    QByteArray Profile;     // written to profile.json when not empty; PROFILE in Arguments names it
    // Looked for one by one and in no fixed order, so a row pins the field, the refused value or
    // the allowed range without fixing the whole sentence.
    QStringList Said;       // what the message must hold
};

// gtest prints the parameter with this when a case fails; without it the report would show the
// struct's raw bytes. It stays in the namespace of BadInput, where gtest's lookup finds it.
std::ostream& operator<<(std::ostream& Out, const BadInput& Case) { return Out << Case.Name; }

// A member without braces, so that a row can add more after it: with , "power": -1 behind it and
// braces around both, the profile is {"format_version": 1, "power": -1}. As the version is
// accepted, the refusal has to come from the field under test.
const QByteArray GOOD = R"("format_version": 1)";

// The rows cover options of write, profile fields, batch's own options and the two sources
// combined. Several stand just past a limit: channel 0 and 41 around 1 to 40, power 8 above 7,
// count 65537 above the 65536 ids that four hexadecimal digits can give.
std::vector<BadInput> BadInputCases() {
    const QStringList Write{"write"};
    // PROFILE is a placeholder that the test replaces by the path of the written file. Rows built
    // on this list need a non-empty Profile; otherwise the word itself would be passed as the
    // path.
    const QStringList FromProfile{"write", "--from", "PROFILE"};
    // Some line break rows have the right length by count alone: seven digits and a break make the
    // eight characters of a net id, three digits and a break the four of a node id. A check of the
    // length would let them pass; each character has to be looked at. The frequency row gives band
    // 868 and channel 7 and expects 855.92 in the message beside the refused 433.92.
    // PortTwiceForRead names one port because the test puts another before it.
    return {
        {"ChannelZero", Write + QStringList{"--channel", "0"}, {}, {"--channel", "1 to 40"}},
        {"ChannelAboveForty",
         Write + QStringList{"--channel", "41"},
         {},
         {"--channel", "\"41\"", "1 to 40"}},
        {"ChannelNotANumber", Write + QStringList{"--channel", "2O"}, {}, {"--channel", "1 to 40"}},
        {"UnknownBand",
         Write + QStringList{"--band", "900"},
         {},
         {"--band", "433, 470, 868 or 915"}},
        {"RfRateNotInTable",
         Write + QStringList{"--rf-rate", "9601"},
         {},
         {"--rf-rate", "1200, 2400", "115200"}},
        {"BaudNotInTable",
         Write + QStringList{"--baud", "300"},
         {},
         {"--baud", "1200, 2400", "115200"}},
        {"PowerAboveSeven", Write + QStringList{"--power", "8"}, {}, {"--power", "0 to 7"}},
        {"DataBitsSix", Write + QStringList{"--data-bits", "6"}, {}, {"--data-bits", "7, 8 or 9"}},
        {"StopBitsThree", Write + QStringList{"--stop-bits", "3"}, {}, {"--stop-bits", "1 or 2"}},
        {"ParityMark",
         Write + QStringList{"--parity", "mark"},
         {},
         {"--parity", "none, odd or even"}},
        {"NetIdTooShort",
         Write + QStringList{"--net-id", "0A1B2C3"},
         {},
         {"--net-id", "8 hexadecimal digits"}},
        {"NetIdNotHex",
         Write + QStringList{"--net-id", "0A1B2C3G"},
         {},
         {"--net-id", "8 hexadecimal digits"}},
        {"NodeIdTooLong",
         Write + QStringList{"--node-id", "00001"},
         {},
         {"--node-id", "4 hexadecimal digits"}},
        // A value is taken whole: nothing around it slips through, not even a final line break.
        {"NetIdSevenDigitsAndLineBreak",
         Write + QStringList{"--net-id", "0A1B2C3\n"},
         {},
         {"--net-id", "\"0A1B2C3\\x0a\"", "8 hexadecimal digits"}},
        {"NodeIdAndLineBreak",
         Write + QStringList{"--node-id", "00C5\n"},
         {},
         {"--node-id", "4 hexadecimal digits"}},
        {"PowerAndLineBreak", Write + QStringList{"--power", "5\n"}, {}, {"--power", "0 to 7"}},
        {"ChannelAndBlank", Write + QStringList{"--channel", "5 "}, {}, {"--channel", "1 to 40"}},
        {"ChannelAfterBlank", Write + QStringList{"--channel", " 5"}, {}, {"--channel", "1 to 40"}},
        {"ChannelAndTab", Write + QStringList{"--channel", "5\t"}, {}, {"--channel", "1 to 40"}},
        {"BandAndLineBreak",
         Write + QStringList{"--band", "868\n"},
         {},
         {"--band", "433, 470, 868 or 915"}},
        // One bad value among good ones still stops everything.
        {"BadAmongGood",
         Write + QStringList{"--channel", "5", "--power", "9", "--band", "868"},
         {},
         {"--power", "0 to 7"}},
        {"NothingToWrite", Write, {}, {"nothing to write"}},
        {"UnknownOption", Write + QStringList{"--chanel", "5"}, {}, {"chanel"}},
        {"ProfileNotJson",
         FromProfile,
         "{\"format_version\": 1, \"channel\": }",
         {"profile.json", "not valid JSON"}},
        {"ProfileNotAnObject", FromProfile, "[1, 2]", {"profile.json", "one JSON object"}},
        {"ProfileWithoutVersion",
         FromProfile,
         R"({"channel": 5})",
         {"format_version", "missing", "1"}},
        {"ProfileOfAnotherVersion",
         FromProfile,
         R"({"format_version": 2, "channel": 5})",
         {"format_version", "2", "reads format_version 1"}},
        {"ProfileUnknownField",
         FromProfile,
         "{" + GOOD + R"(, "chanel": 5})",
         {"\"chanel\"", "channel", "node_id"}},
        {"ProfileChannelOutOfRange",
         FromProfile,
         "{" + GOOD + R"(, "channel": 41})",
         {"channel: 41", "1 to 40"}},
        {"ProfileBandAsText",
         FromProfile,
         "{" + GOOD + R"(, "band_mhz": "868"})",
         {"band_mhz: \"868\" is a text, not a number", "433, 470, 868 or 915"}},
        // A value of the wrong type is refused as such, even where its text would be allowed.
        {"ProfileChannelAsText",
         FromProfile,
         "{" + GOOD + R"(, "channel": "12"})",
         {"channel: \"12\" is a text, not a number", "1 to 40"}},
        {"ProfilePowerAsTruth",
         FromProfile,
         "{" + GOOD + R"(, "power": true})",
         {"power: true is true or false, not a number", "0 to 7"}},
        {"ProfileChannelAsList",
         FromProfile,
         "{" + GOOD + R"(, "channel": [12]})",
         {"channel: [12] is a list, not a number"}},
        {"ProfileNodeIdAsNumber",
         FromProfile,
         "{" + GOOD + R"(, "node_id": 12})",
         {"node_id: 12 is a number, not a text", "4 hexadecimal digits"}},
        {"ProfileNodeIdAndLineBreak",
         FromProfile,
         "{" + GOOD + R"(, "node_id": "012\n"})",
         {"node_id", "4 hexadecimal digits"}},
        {"ProfileNetIdAndNul",
         FromProfile,
         "{" + GOOD + R"(, "net_id": "0A1B2C3\u0000"})",
         {"net_id", "8 hexadecimal digits"}},
        {"ProfileParityAndBlank",
         FromProfile,
         "{" + GOOD + R"(, "parity": "odd "})",
         {"parity", "none, odd or even"}},
        {"ProfileRateWithFraction",
         FromProfile,
         "{" + GOOD + R"(, "rf_rate_bps": 9600.5})",
         {"rf_rate_bps: 9600.5", "1200, 2400"}},
        {"ProfileParityAsNumber",
         FromProfile,
         "{" + GOOD + R"(, "parity": 1})",
         {"parity: 1 is a number, not a text", "none, odd or even"}},
        {"ProfileNodeIdShort",
         FromProfile,
         "{" + GOOD + R"(, "node_id": "001"})",
         {"node_id", "4 hexadecimal digits"}},
        {"ProfileNetIdNull",
         FromProfile,
         "{" + GOOD + R"(, "net_id": null})",
         {"net_id: null is null, not a text", "8 hexadecimal digits"}},
        {"ProfileFrequencyNotOfBandAndChannel",
         FromProfile,
         "{" + GOOD + R"(, "band_mhz": 868, "channel": 7, "frequency_mhz": 433.92})",
         {"frequency_mhz: 433.92", "855.92"}},
        {"ProfileFrequencyAlone",
         FromProfile,
         "{" + GOOD + R"(, "frequency_mhz": 433.92})",
         {"frequency_mhz", "band_mhz and channel"}},
        {"ProfileMissingFile",
         {"write", "--from", "/nonexistent/profile.json"},
         {},
         {"/nonexistent/profile.json", "cannot be read"}},
        {"BatchWithoutProfile", {"batch", "--node-id", "0001"}, {}, {"--from"}},
        {"BatchWithoutNodeId",
         {"batch", "--from", "PROFILE"},
         "{" + GOOD + "}",
         {"--node-id", "4 hexadecimal digits"}},
        {"BatchNodeIdNotHex",
         {"batch", "--from", "PROFILE", "--node-id", "00G1"},
         "{" + GOOD + "}",
         {"--node-id", "\"00G1\"", "4 hexadecimal digits"}},
        {"BatchNodeIdAndLineBreak",
         {"batch", "--from", "PROFILE", "--node-id", "123\n"},
         "{" + GOOD + "}",
         {"--node-id", "4 hexadecimal digits"}},
        {"BatchCountAboveEveryNodeId",
         {"batch", "--from", "PROFILE", "--node-id", "0001", "--count", "65537"},
         "{" + GOOD + "}",
         {"--count", "\"65537\"", "1 to 65536"}},
        {"BatchCountAndLineBreak",
         {"batch", "--from", "PROFILE", "--node-id", "0001", "--count", "3\n"},
         "{" + GOOD + "}",
         {"--count", "1 to 65536"}},
        {"BatchCountZero",
         {"batch", "--from", "PROFILE", "--node-id", "0001", "--count", "0"},
         "{" + GOOD + "}",
         {"--count", "1 to 65536"}},
        {"BatchResumeWithoutLog",
         {"batch", "--from", "PROFILE", "--node-id", "0001", "--resume"},
         "{" + GOOD + "}",
         {"--resume needs --log"}},
        {"BatchLogTwice",
         {"batch", "--from", "PROFILE", "--node-id", "0001", "--log", "a.csv", "--log", "b.csv"},
         "{" + GOOD + "}",
         {"--log is given 2 times"}},
        // A value given twice is no list: the first one or the last one would be a guess.
        {"ChannelTwice",
         Write + QStringList{"--channel", "5", "--channel", "6"},
         {},
         {"--channel is given 2 times"}},
        {"PortTwiceForRead", {"read", "--port", "/dev/null"}, {}, {"--port is given 2 times"}},
        {"BatchBadProfile",
         {"batch", "--from", "PROFILE", "--node-id", "0001"},
         "{" + GOOD + R"(, "band_mhz": 434})",
         {"band_mhz: 434", "433, 470, 868 or 915"}},
        // A bad option beside a good profile, and the other way round.
        {"GoodProfileBadOption",
         FromProfile + QStringList{"--band", "434"},
         "{" + GOOD + "}",
         {"--band"}},
        {"BadProfileGoodOption",
         FromProfile + QStringList{"--band", "868"},
         "{" + GOOD + R"(, "power": -1})",
         {"power: -1", "0 to 7"}},
    };
}

// Has no members: TEST_P needs a class to carry the parameter, and each case makes its own folder
// and simulator in the test body.
class CliBadInput : public testing::TestWithParam<BadInput> {};

}  // namespace

// Writes the row's profile if it has one, starts a simulator and runs the program on its port,
// then checks status, message and silence on the line. The port exists, so input that is let
// through by mistake can show up as a received request.
TEST_P(CliBadInput, EndsWithStatusTwoNamingTheFieldAndSendsNothing) {
    const BadInput& Case = GetParam();
    QTemporaryDir Dir;
    QStringList Arguments = Case.Arguments;
    if (!Case.Profile.isEmpty()) {
        const QString Path = WriteFile(Dir.path(), "profile.json", Case.Profile);
        // Replaces the word inside each argument and by exact case, so the lower case profile.json
        // of a path is left alone. The written file has that same name, which some rows look for
        // in the message.
        Arguments.replaceInStrings("PROFILE", Path);
    }
    SimProcess Sim({"--no-pace"});
    // Ends the case here if the simulator is missing: the last check would otherwise pass for want
    // of anyone listening.
    ASSERT_TRUE(Sim.Started());
    // The port goes before the command word in every case, so a refusal cannot come from a missing
    // port.
    const CliResult Result = RunCli(QStringList{"--port", Sim.Device()} + Arguments);
    // Also fails for a program that hangs or crashes, as RunCli then gives -1.
    EXPECT_EQ(Result.Status, 2) << Result.Err.toStdString();
    // Exactly one line break, the one that ends the message. A break printed raw from a refused
    // value would add a second; the row with the seven-digit net id expects it written as \x0a
    // instead.
    EXPECT_EQ(Result.Err.count('\n'), 1) << "one message:\n" << Result.Err.toStdString();
    for (const QString& Text : Case.Said)
        EXPECT_TRUE(Result.Err.contains(Text))
            << "\"" << Text.toStdString() << "\" missing from: " << Result.Err.toStdString();
    EXPECT_TRUE(Result.Out.isEmpty()) << Result.Out.toStdString();
    // Reads count too, not just writes: the input has to be judged before the first request goes
    // out.
    EXPECT_TRUE(Sim.Received().isEmpty()) << "the module received a request";
}

// The cases appear as Table/CliBadInput.EndsWithStatusTwoNamingTheFieldAndSendsNothing/ChannelZero
// and so on, which a test filter can pick singly.
INSTANTIATE_TEST_SUITE_P(Table, CliBadInput, testing::ValuesIn(BadInputCases()),
                         [](const testing::TestParamInfo<BadInput>& Info) {
                             // Without this name gtest would number the cases, and a row put in
                             // the middle would shift the names after it.
                             return std::string(Info.param.Name);
                         });
