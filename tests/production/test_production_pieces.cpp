/*
 * Exercises the parts a production run is put together from, with no port and no module: CSV text,
 * the plan read from it, the handing out of node ids and the command line. ReadPlan's rows go into
 * TRunSettings and from there into TLocalAllocator. A station's side of the allocator is a loop of
 * Take and Settle, where what is settled as NotHeld goes back for another Take. SeedNodeId comes
 * before the first Take, for ids that an earlier run has used up. The last test is a table of
 * command lines, each either accepted or refused with a given piece of text.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>
#include <thread>

#include "CsvText.h"
#include "LocalAllocator.h"
#include "Plan.h"
#include "RunSettings.h"

namespace {

// Without a count the settings stay open-ended; the plan test below starts from that and then sets
// Plan and Count itself.
TRunSettings Counter(quint16 First, std::optional<int> Count) {
    TRunSettings Settings;
    Settings.FirstNodeId = First;
    Settings.Count = Count;
    return Settings;
}

}  // namespace

TEST(Csv, FieldsThatNeedQuotesComeBackAsTheyWere) {
    // Each field but the first is a hard case: the separator, the quote itself, a line break,
    // nothing at all, and a carriage return at the end that must not be taken for part of the
    // row's end.
    const QStringList Fields{"plain", "a,b", "say \"hi\"", "two\nlines", "", "end\r"};
    const Csv::TParsed Parsed = Csv::Parse(Csv::Row(Fields) + "\r\n\r\nnext,row\n");
    ASSERT_TRUE(Parsed.Error.isEmpty());
    ASSERT_EQ(Parsed.Rows.size(), 2u) << "the empty line is no row";
    EXPECT_EQ(Parsed.Rows[0].Fields, Fields);
    EXPECT_EQ(Parsed.Rows[1].Line, 4) << "the quoted line break counts as a line";
    EXPECT_EQ(Parsed.Rows[1].Fields, (QStringList{"next", "row"}));
    // A quote still open when the text ends is an error, not a field that runs to the end.
    EXPECT_FALSE(Csv::Parse("a,\"open\n").Error.isEmpty());
}

TEST(Plan, RowsCarryTheirValuesNumbersAndLines) {
    const TPlanResult Plan = ReadPlan(
        "node_id, channel ,net_id\r\n0010,5,\"0A0B0C0D\"\r\n\r\n0011, ,01020304\r\n", "plan.csv");
    ASSERT_TRUE(Plan.Ok) << Plan.Error.toStdString();
    ASSERT_EQ(Plan.Rows.size(), 2u);
    EXPECT_EQ(Plan.Rows[0].Number, 1);
    EXPECT_EQ(Plan.Rows[1].Number, 2);
    EXPECT_EQ(Plan.Rows[1].Line, 4);
    EXPECT_EQ(Plan.Rows[1].NodeId, quint16(0x0011));
    TModuleParams Params;
    GetDefaultParams(Params);
    // Taken before ApplyTo, since the row's empty channel must leave exactly this value in the
    // block.
    const std::uint8_t Channel = Params.Channel;
    Plan.Rows[1].Edits.ApplyTo(Params);
    EXPECT_EQ(Params.Channel, Channel) << "an empty value keeps what the module holds";
    // 01020304 goes in with its leading digits first, so byte 0 is 01.
    EXPECT_EQ(Params.NetID[0], 0x01);
    EXPECT_FALSE(Plan.Rows[0].Edits.Has(*FieldByKey("node_id"))) << "the id is given apart";
}

// A spreadsheet saving in a locale whose separator is ";", with a cleared row and a mark.
TEST(Plan, TheSeparatorIsTheHeadingsAndClearedRowsAreSkipped) {
    const TPlanResult Plan =
        ReadPlan("\xEF\xBB\xBFnode_id;channel\r\n0010;5\r\n;\r\n0011;\"6\"\r\n;;\r\n", "plan.csv");
    ASSERT_TRUE(Plan.Ok) << Plan.Error.toStdString();
    ASSERT_EQ(Plan.Rows.size(), 2u);
    EXPECT_EQ(Plan.Rows[1].Number, 2) << "the cleared row is no row";
    EXPECT_EQ(Plan.Rows[1].Line, 4);
    EXPECT_EQ(Plan.Rows[1].NodeId, quint16(0x0011));

    // The heading itself uses both separators, so no single one fits and the plan is refused.
    const TPlanResult Mixed = ReadPlan("node_id;channel,net_id\n0010;5,01020304\n", "plan.csv");
    ASSERT_FALSE(Mixed.Ok);
    EXPECT_TRUE(Mixed.Error.contains("separated by \",\"")) << Mixed.Error.toStdString();
    // Rows of nothing but separators and blanks are all skipped, and a plan left with no row is an
    // error.
    const TPlanResult Cleared = ReadPlan("node_id,channel\n,\n , \n", "plan.csv");
    EXPECT_FALSE(Cleared.Ok);
    EXPECT_TRUE(Cleared.Error.contains("no rows")) << Cleared.Error.toStdString();
}

TEST(NodeAllocator, ManyStationsAtOnceNeverProgramOneIdTwice) {
    constexpr int COUNT = 400;
    // 400 ids from FF00 are the 256 up to FFFF and then 144 more, 0000 to 008F.
    TLocalAllocator Allocator(Counter(0xFF00, COUNT));  // wraps after FFFF
    // One list for each station, made before the threads start, so that the allocator is the only
    // thing they share and needs to do all the locking.
    std::vector<std::vector<quint16>> Programmed(8);
    std::vector<std::thread> Stations;
    for (std::size_t s = 0; s < Programmed.size(); ++s) {
        // The index is copied, as the loop changes it while the thread runs; the rest is shared by
        // reference.
        Stations.emplace_back([&, s] {
            unsigned Seed = unsigned(s) + 1;
            for (;;) {
                TAllocation Given;
                const TNodeAllocator::TTake Take = Allocator.Take(Given);
                if (Take == TNodeAllocator::TTake::Exhausted) return;
                // The last ids are with other stations and one may still come back, so the station
                // asks again. Leaving here could strand an id that is given back later.
                if (Take == TNodeAllocator::TTake::AllInHand) {
                    std::this_thread::yield();
                    continue;
                }
                // A small generator of its own gives each station the same series of failures in
                // every run, with no shared state. The upper bits are used because the low bits of
                // such a generator repeat quickly.
                Seed = Seed * 1103515245u + 12345u;
                if ((Seed >> 16) % 4 == 0) {
                    Allocator.Settle(Given.Index,
                                     TNodeAllocator::TSettle::NotHeld);  // a module that failed
                } else {
                    Programmed[s].push_back(Given.NodeId);
                    Allocator.Settle(Given.Index, TNodeAllocator::TSettle::Programmed);
                }
            }
        });
    }
    // The lists may be read only after every thread has ended, as nothing else guards them.
    for (std::thread& Station : Stations) Station.join();
    std::set<quint16> All;
    std::size_t Total = 0;
    for (const auto& Ids : Programmed) {
        Total += Ids.size();
        All.insert(Ids.begin(), Ids.end());
    }
    // Total counts an id each time it was programmed and the set counts it once; both being 400
    // means 400 different ids.
    EXPECT_EQ(Total, std::size_t(COUNT));
    EXPECT_EQ(All.size(), std::size_t(COUNT)) << "an id was programmed twice";
    // The ranges are sorted by value, not by the order of the count, so the part after the wrap
    // comes first.
    EXPECT_EQ(Allocator.ProgrammedRanges(), "0000-008F, FF00-FFFF") << "the ids given back were "
                                                                       "used: no gaps";
}

TEST(NodeAllocator, TheLastIdsWaitForTheModulesInHand) {
    // Two ids, 0010 and 0011, for three takers.
    TLocalAllocator Allocator(Counter(0x0010, 2));
    TAllocation A, B, C;
    ASSERT_EQ(Allocator.Take(A), TNodeAllocator::TTake::Given);
    ASSERT_EQ(Allocator.Take(B), TNodeAllocator::TTake::Given);
    EXPECT_EQ(Allocator.Take(C), TNodeAllocator::TTake::AllInHand);
    Allocator.Settle(A.Index, TNodeAllocator::TSettle::NotHeld);
    ASSERT_EQ(Allocator.Take(C), TNodeAllocator::TTake::Given);
    EXPECT_EQ(C.NodeId, 0x0010) << "the failed module's id goes to the next";
    Allocator.Settle(B.Index, TNodeAllocator::TSettle::Programmed);
    Allocator.Settle(C.Index, TNodeAllocator::TSettle::Programmed);
    // Exhausted is told only now that both ids are settled as programmed; while one was in hand
    // the answer was AllInHand.
    EXPECT_EQ(Allocator.Take(A), TNodeAllocator::TTake::Exhausted);
    ASSERT_TRUE(Allocator.ProgrammedWith(0x0011));
    EXPECT_FALSE(Allocator.ProgrammedWith(0x0012));
}

TEST(NodeAllocator, AResumedRunSkipsWhatItsRecordShows) {
    // The count covers 0010 to 0013. With 0010 and 0012 seeded, 0011 and 0013 are left, and the
    // seeded two already count as programmed.
    TLocalAllocator Allocator(Counter(0x0010, 4));
    EXPECT_TRUE(Allocator.SeedNodeId(0x0010, TLocalAllocator::TSeed::Programmed));
    EXPECT_TRUE(Allocator.SeedNodeId(0x0012, TLocalAllocator::TSeed::Programmed));
    TAllocation A, B;
    ASSERT_EQ(Allocator.Take(A), TNodeAllocator::TTake::Given);
    ASSERT_EQ(Allocator.Take(B), TNodeAllocator::TTake::Given);
    EXPECT_EQ(A.NodeId, 0x0011);
    EXPECT_EQ(B.NodeId, 0x0013);
    EXPECT_EQ(Allocator.ProgrammedCount(), 2);

    // With a plan the ids come from its rows, so the first id given here plays no part.
    TRunSettings Planned = Counter(0, std::nullopt);
    const TPlanResult Plan = ReadPlan("node_id,channel\n0100,1\n0200,2\n0300,3\n", "plan.csv");
    Planned.Plan = Plan.Rows;
    Planned.Count = 3;
    TLocalAllocator Rows(Planned);
    EXPECT_TRUE(Rows.SeedNodeId(0x0100, TLocalAllocator::TSeed::Programmed));
    EXPECT_FALSE(Rows.SeedNodeId(0x0400, TLocalAllocator::TSeed::Programmed)) << "not this plan's";
    ASSERT_EQ(Rows.Take(A), TNodeAllocator::TTake::Given);
    // Row 1 is spent by its seeded id, so the first one handed out is row 2; PlanRow counts from
    // 1.
    EXPECT_EQ(A.NodeId, 0x0200);
    EXPECT_EQ(A.PlanRow, 2);
}

namespace {

// One command line and what must come of it. Said need only be a part of the error, so the rest of
// the wording may change.
struct OptionsCase {
    const char* Name;
    QStringList Arguments;
    QString Said;  // empty: accepted
};

// GoogleTest prints a failed case through this, by its name rather than by its contents.
std::ostream& operator<<(std::ostream& Out, const OptionsCase& Case) { return Out << Case.Name; }

class RunOptions : public testing::TestWithParam<OptionsCase> {};

}  // namespace

// The bench window reads its command line with the same function: the same refusals.
TEST_P(RunOptions, AreReadAsBothProgramsReadThem) {
    const OptionsCase& Case = GetParam();
    QTemporaryDir Dir;
    QFile Profile(Dir.filePath("p.json"));
    ASSERT_TRUE(Profile.open(QIODevice::WriteOnly));
    Profile.write(R"({"format_version": 1, "channel": 7})");
    // Closed before the parsing, so that the profile's text has left the buffer when the file is
    // read.
    Profile.close();
    // The first argument stands for the program's name, as in a real argument list.
    QStringList Arguments{"pelliwend-bench"};
    // The table can't know the temporary folder, so "P.json" stands in it for the profile and is
    // replaced here.
    for (QString Argument : Case.Arguments)
        Arguments << Argument.replace("P.json", Profile.fileName());
    const TRunOptionsResult Result = ParseRunOptions(Arguments);
    // The values below belong to the one accepted row of the table; another accepted row would
    // have to give the same ports, first id and count.
    if (Case.Said.isEmpty()) {
        ASSERT_TRUE(Result.Settings) << Result.Error.toStdString();
        EXPECT_EQ(Result.Settings->Ports, (QStringList{"COM1", "/dev/serial/by-id/*"}));
        EXPECT_EQ(Result.Settings->FirstNodeId, 0x0010);
        EXPECT_EQ(Result.Settings->Count, 20);
        return;
    }
    EXPECT_FALSE(Result.Settings);
    EXPECT_TRUE(Result.Error.contains(Case.Said)) << Result.Error.toStdString();
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RunOptions,
    testing::Values(
        OptionsCase{"Accepted",
                    {"--port", "COM1", "--port", "/dev/serial/by-id/*", "--from", "P.json",
                     "--node-id", "0010", "--count", "20", "--log", "run.csv"},
                    {}},
        OptionsCase{"NoPort", {"--from", "P.json", "--node-id", "0010"}, "no port given"},
        OptionsCase{"PortNeitherNameNorPath",
                    {"--port", "ttyUSB0", "--from", "P.json", "--node-id", "0010"},
                    "neither a port name"},
        OptionsCase{"CountTwice",
                    {"--port", "COM1", "--from", "P.json", "--node-id", "0010", "--count", "2",
                     "--count", "3"},
                    "--count is given 2 times"},
        OptionsCase{"CountNotANumber",
                    {"--port", "COM1", "--from", "P.json", "--node-id", "0010", "--count", "2 "},
                    "1 to 65536"},
        OptionsCase{"ResumeWithoutLog",
                    {"--port", "COM1", "--from", "P.json", "--node-id", "0010", "--resume"},
                    "--resume needs --log"},
        OptionsCase{"NeitherProfileNorPlan", {"--port", "COM1", "--node-id", "0010"}, "--from"}),
    [](const testing::TestParamInfo<OptionsCase>& Info) { return std::string(Info.param.Name); });
