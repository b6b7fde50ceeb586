// SET, DEFAULT and READ through the real window: what the module receives, the node id step and the
// outcome dialog.
#include <QCheckBox>

#include "test_connection_fixture.h"

namespace {

// Params comes by value, so the caller's block stays as it was. Hex must hold at least four
// digits, since two bytes are read from it, high byte first: "00FE" puts 0x00 into NodeID[0] and
// 0xFE into NodeID[1].
TModuleParams WithNodeID(TModuleParams Params, const char* Hex) {
    const QByteArray bytes = QByteArray::fromHex(Hex);
    Params.NodeID[0] = std::uint8_t(bytes.at(0));
    Params.NodeID[1] = std::uint8_t(bytes.at(1));
    return Params;
}

// Adds what the SET, DEFAULT and READ tests share: filling in the node id, choosing whether SET
// steps it, and building the dialog they expect.
class WriteTest : public ConnectionTest {
protected:
    // Reading the text back stops a test whose field did not take the value as given. A fatal
    // failure only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void SetNodeID(const QString& Text) {
        Find<QLineEdit>("edtNodeID")->setText(Text);
        ASSERT_EQ(Find<QLineEdit>("edtNodeID")->text(), Text);
    }
    void SetAutoAdd(bool Checked) { Find<QCheckBox>("cbAutoAdd")->setChecked(Checked); }
    // Pairs the message with Model, so comparing with Dialogs.Seen() checks both; Dialogs.Texts()
    // compares messages alone.
    ShownDialog Shown(const QString& Text) const { return {Text, Model}; }
};

// One SET: Options go to the module besides its block, NodeBefore is typed before the click, and
// NodeAfter is what the field must show afterwards. Name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct SetCase {
    const char* Name;
    QStringList Options;
    const char* NodeBefore;
    bool AutoAdd;
    const char* NodeAfter;
    const char* Dialog;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SetCase; without it a failing case is printed as raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.Name; }

// The node id counts as one 16-bit hex number: 0009 becomes 000A, and FFFF goes round to 0000. It
// steps only when the box is checked and the write was confirmed. The confirmation may differ in
// case, but "OK!" with its extra character is a failure.
const SetCase SetCases[] = {
    {"StepsAfterOk", {}, "00FE", true, "00FF", "Successfully set!"},
    {"StepsInUpperCase", {}, "0009", true, "000A", "Successfully set!"},
    {"WrapsAfterFFFF", {}, "FFFF", true, "0000", "Successfully set!"},
    {"UncheckedKeepsTheNodeID", {}, "00FE", false, "00FE", "Successfully set!"},
    {"LowerCaseOkSucceeds", {"--ok", "ok"}, "00FE", true, "00FF", "Successfully set!"},
    {"OtherReplyFails", {"--ok", "OK!"}, "00FE", true, "00FE", "Operation failed!"},
    // identify and read are answered, the write is not
    {"NoReplyFails", {"--answers", "2"}, "00FE", true, "00FE", "Operation failed!"},
};

class SetScenario : public WriteTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetScenario, WritesThePanelAndStepsTheNodeID) {
    const SetCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        OpenIdentified(QStringList{"--block", BlockHex(SampleBlock())} + c.Options));
    // Has to follow the open, whose read fills the panel from the module's block and would
    // overwrite the typed id.
    ASSERT_NO_FATAL_FAILURE(SetNodeID(c.NodeBefore));
    SetAutoAdd(c.AutoAdd);
    const int framesBefore = Sim->Received().size();

    Click("btnSet");

    // The same single frame is expected in every case, failures included: it carries the id from
    // before the step, as the step waits for the reply.
    EXPECT_EQ(Hex(FramesAfter(framesBefore)),
              Hex(QList<QByteArray>{WriteFrame(WithNodeID(SampleBlock(), c.NodeBefore))}));
    EXPECT_EQ(Dialogs.Seen(), QList<ShownDialog>{Shown(c.Dialog)});
    EXPECT_EQ(Text("edtNodeID"), c.NodeAfter);
    EXPECT_TRUE(Find<QAbstractButton>("btnSet")->isEnabled());
    // A failed write does not count as losing the module.
    EXPECT_EQ(View().Status, "Device Found!");
}

INSTANTIATE_TEST_SUITE_P(Write, SetScenario, ::testing::ValuesIn(SetCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The stepped field is what the next write carries, also across the wrap.
TEST_F(WriteTest, NextSetWritesTheSteppedNodeID) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    SetAutoAdd(true);
    struct Step {
        const char* Start;
        const char* Stepped;
        const char* SteppedAgain;
    };
    // The first start carries from the low byte into the high one (00FF to 0100), the second wraps
    // and goes on to 0001.
    for (const Step& s : {Step{"00FE", "00FF", "0100"}, Step{"FFFF", "0000", "0001"}}) {
        SCOPED_TRACE(s.Start);
        ASSERT_NO_FATAL_FAILURE(SetNodeID(s.Start));
        // Taken anew for each start, so that the frames of the previous round are left out.
        const int framesBefore = Sim->Received().size();

        Click("btnSet");
        EXPECT_EQ(Text("edtNodeID"), s.Stepped);
        Click("btnSet");
        EXPECT_EQ(Text("edtNodeID"), s.SteppedAgain);

        // Two clicks send Start and then Stepped; SteppedAgain is only shown in the field, since
        // no third SET follows.
        EXPECT_EQ(Hex(FramesAfter(framesBefore)),
                  Hex(QList<QByteArray>{WriteFrame(WithNodeID(SampleBlock(), s.Start)),
                                        WriteFrame(WithNodeID(SampleBlock(), s.Stepped))}));
    }
    // Dialogs are collected over the whole loop: two starts with two clicks each make four.
    EXPECT_EQ(Dialogs.Texts(), QStringList(4, "Successfully set!"));
}

// A list without a selection would be written as a code the module never reported.
struct UnselectedCase {
    const char* Name;
    const char* Block;
    const char* Message;
};

void PrintTo(const UnselectedCase& c, std::ostream* os) { *os << c.Name; }

// Each block makes the read leave at least one list without a selection. The last one has the 07
// of the Band row and the 0C of the BaudRate row together, yet only Baud Rate is named: SET stops
// at the first empty list in panel order.
const UnselectedCase UnselectedCases[] = {
    {"Band", "05070506060302030A1B2C3D1234", "Select a value for Band."},
    {"BaudRate", "050305060C0302030A1B2C3D1234", "Select a value for Baud Rate."},
    {"Parity", "05030506060302000A1B2C3D1234", "Select a value for Parity."},
    {"DataBit", "05030506060002030A1B2C3D1234", "Select a value for Data bit."},
    {"Stop", "05030506060303030A1B2C3D1234", "Select a value for Stop."},
    {"DataRate", "05030A06060302030A1B2C3D1234", "Select a value for Data Rate."},
    {"Channel", "00030506060302030A1B2C3D1234", "Select a value for Channel."},
    {"Power", "05030509060302030A1B2C3D1234", "Select a value for Power."},
    {"FirstInPanelOrder", "2A0705060C0302030A1B2C3D1234", "Select a value for Baud Rate."},
};

class UnselectedScenario : public WriteTest,
                           public ::testing::WithParamInterface<UnselectedCase> {};

TEST_P(UnselectedScenario, SetRefusesAndNamesTheList) {
    const UnselectedCase& c = GetParam();
    // A block with such a code still opens as identified, and without a dialog, as the single one
    // expected below shows.
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", c.Block}));
    const int framesBefore = Sim->Received().size();
    const QString nodeBefore = Text("edtNodeID");

    Click("btnSet");

    EXPECT_EQ(Dialogs.Seen(), QList<ShownDialog>{Shown(c.Message)});
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{})) << "nothing is written";
    EXPECT_EQ(Text("edtNodeID"), nodeBefore);
    EXPECT_TRUE(Find<QAbstractButton>("btnSet")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Write, UnselectedScenario, ::testing::ValuesIn(UnselectedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// One frame is all that goes out: after the module confirms, the window shows the default block
// itself instead of reading it back.
TEST_F(WriteTest, DefaultShowsTheDefaultBlock) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    const int framesBefore = Sim->Received().size();

    Click("btnDefault");

    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{CMD_DEFAULT}));
    EXPECT_EQ(Dialogs.Seen(), QList<ShownDialog>{Shown("Default parameters successfully!")});
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));
    EXPECT_EQ(Text("edtFrequency"), "433.92 MHz");
    EXPECT_TRUE(Find<QAbstractButton>("btnDefault")->isEnabled());
}

struct DefaultFailure {
    const char* Name;
    QStringList Options;
};

void PrintTo(const DefaultFailure& c, std::ostream* os) { *os << c.Name; }

// With "--answers" at 2, identify and read use up both replies during the open, so DEFAULT is the
// first request left unanswered.
const DefaultFailure DefaultFailures[] = {
    {"OtherReply", {"--ok", "OK!"}},
    {"NoReply", {"--answers", "2"}},
};

class DefaultFailureScenario : public WriteTest,
                               public ::testing::WithParamInterface<DefaultFailure> {};

// The panel turns to the default block only on a confirmed reply; after any of these failures it
// still shows what the open read.
TEST_P(DefaultFailureScenario, LeavesThePanel) {
    ASSERT_NO_FATAL_FAILURE(
        OpenIdentified(QStringList{"--block", BlockHex(SampleBlock())} + GetParam().Options));

    Click("btnDefault");

    EXPECT_EQ(Dialogs.Seen(), QList<ShownDialog>{Shown("Operation failed!")});
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
    EXPECT_TRUE(Find<QAbstractButton>("btnDefault")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Write, DefaultFailureScenario, ::testing::ValuesIn(DefaultFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

// READ shows what the module holds: here what SET wrote, after the panel was reset locally.
TEST_F(WriteTest, ReadShowsTheModulesBlock) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    Find<QComboBox>("cbxBand")->setCurrentIndex(3);
    Find<QComboBox>("cbxChannel")->setCurrentIndex(0);
    Find<QLineEdit>("edtNetID")->setText("0A1B2C3D");
    SetAutoAdd(false);
    ASSERT_NO_FATAL_FAILURE(SetNodeID("BEEF"));
    // Captured before SET and the reset, as the block that READ must bring back.
    const TModuleParams written = Panel();
    Click("btnSet");
    // Without this reset the panel would still show the written values, and a READ that changed
    // nothing would pass.
    Window->ShowDefaultParams();
    const int framesBefore = Sim->Received().size();

    Click("btnRead");

    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{CMD_READ}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(written));
    // The frequency follows the band and channel that were read, index 3 and index 0, replacing
    // the one shown for the defaults.
    EXPECT_EQ(Text("edtFrequency"), "895.92 MHz");
    // The one dialog is from SET; a READ that succeeds shows none.
    EXPECT_EQ(Dialogs.Texts(), QStringList{"Successfully set!"});
    EXPECT_TRUE(Find<QAbstractButton>("btnRead")->isEnabled());
}

// An unanswered READ reports the failure and keeps the panel.
TEST_F(WriteTest, UnansweredReadLeavesThePanel) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock()), "--answers", "2"}));
    // Makes the panel differ from the block the module holds, so that values shown in spite of the
    // failure would be noticed.
    Window->ShowDefaultParams();

    Click("btnRead");

    EXPECT_EQ(Dialogs.Seen(), QList<ShownDialog>{Shown("Operation failed!")});
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));
    EXPECT_TRUE(Find<QAbstractButton>("btnRead")->isEnabled());
}

}  // namespace
