// Clicks and ticks that arrive while an exchange waits for the module's reply. The simulated module
// answers after a delay, so that the test can act in the middle of an exchange.
#include "test_connection_fixture.h"

namespace {

const QStringList Slow{"--delay", "200"};

class ConcurrencyTest : public ConnectionTest {
protected:
    // Opens with a slowly answering module that holds the sample block.
    void OpenSlow(QStringList Options = {}) {
        ASSERT_NO_FATAL_FAILURE(
            OpenIdentified(Slow + QStringList{"--block", BlockHex(SampleBlock())} + Options));
    }
    // "tick" runs the presence check, anything else names a button to click.
    void Act(const std::string& What) {
        if (What == "tick") {
            Window->Timer1Timer();
        } else {
            Click(What.c_str());
        }
    }
    bool Enabled(const char* Name) const { return Find<QWidget>(Name)->isEnabled(); }
};

struct RefusedCase {
    const char* Start;  // what starts the waiting exchange
    const char* Then;   // what comes while it waits
    QByteArray Frame;   // the only frame the module receives
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Start << "_then_" << c.Then; }

const RefusedCase RefusedCases[] = {
    {"tick", "btnRead", CMD_IDENTIFY},    {"tick", "btnSet", CMD_IDENTIFY},
    {"tick", "btnDefault", CMD_IDENTIFY}, {"tick", "tick", CMD_IDENTIFY},
    {"btnRead", "btnSet", CMD_READ},      {"btnRead", "btnDefault", CMD_READ},
    {"btnRead", "btnRead", CMD_READ},     {"btnRead", "tick", CMD_READ},
};

class RefusedScenario : public ConcurrencyTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedScenario, SecondActionDoesNothing) {
    const RefusedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenSlow());
    const int framesBefore = Sim->Received().size();

    During([&] { Act(c.Start); }, [&] { Act(c.Then); });

    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{c.Frame}));
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
    EXPECT_EQ(View(), (ConnectionView{"CLOSE", "green", false, "enabled", "Device Found!", true}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
}

std::string RefusedName(const ::testing::TestParamInfo<RefusedCase>& info) {
    return std::string(info.param.Start) + "_then_" + info.param.Then;
}

INSTANTIATE_TEST_SUITE_P(Concurrency, RefusedScenario, ::testing::ValuesIn(RefusedCases),
                         RefusedName);

// CLOSE cannot close the port while the presence check waits; it forgets the module and stops the
// timer, and the check's outcome then decides.
TEST_F(ConcurrencyTest, CloseDuringPresenceCheckAnsweredKeepsThePortOpen) {
    ASSERT_NO_FATAL_FAILURE(OpenSlow());
    const int framesBefore = Sim->Received().size();

    ConnectionView duringView;
    During([&] { Act("tick"); },
           [&] {
               Click("btnOpen");
               duringView = View();
           });

    EXPECT_EQ(duringView,
              (ConnectionView{"CLOSE", "green", false, "disabled", "Device Not Found!", false}));
    EXPECT_EQ(View(), (ConnectionView{"CLOSE", "green", false, "enabled", "Device Found!", false}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{CMD_IDENTIFY}));
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();

    // Stopped until the next OPEN: the port is still open and CLOSE now closes it.
    Click("btnOpen");
    EXPECT_EQ(View(), ClosedView);
}

TEST_F(ConcurrencyTest, CloseDuringPresenceCheckUnansweredEndsClosed) {
    // identify and read are answered, the check is not
    ASSERT_NO_FATAL_FAILURE(OpenSlow({"--answers", "2"}));

    During([&] { Act("tick"); }, [&] { Click("btnOpen"); });

    EXPECT_EQ(View(), ClosedView);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
}

TEST_F(ConcurrencyTest, CloseDuringPresenceCheckWhileNotIdentifiedChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartModule({"--silent"}));
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Click("btnOpen");
    const ConnectionView before = View();
    ASSERT_EQ(before.Status, "Device Not Found!");

    During([&] { Act("tick"); }, [&] { Click("btnOpen"); });

    EXPECT_EQ(View(), before);
    Click("btnOpen");
    EXPECT_EQ(View(), ClosedView);
}

// CLOSE during an operation's exchange: the operation ends as usual, and its button is enabled
// again although the group was disabled meanwhile.
struct CloseDuringCase {
    const char* Name;
    const char* Button;
    QStringList Options;
    QByteArray Frame;
    QStringList Dialogs;
    TModuleParams Panel;
};

void PrintTo(const CloseDuringCase& c, std::ostream* os) { *os << c.Name; }

TModuleParams DefaultWithNode0001() {
    TModuleParams p = DefaultBlock();
    p.NodeID[1] = 1;
    return p;
}

const CloseDuringCase CloseDuringCases[] = {
    // the reply replaces the default block that CLOSE showed
    {"ReadAnswered", "btnRead", {}, CMD_READ, {}, SampleBlock()},
    {"ReadUnanswered",
     "btnRead",
     {"--answers", "2"},
     CMD_READ,
     {"Operation failed!"},
     DefaultBlock()},
    // auto-add steps the node id that the field shows by then
    {"Set", "btnSet", {}, WriteFrame(SampleBlock()), {"Successfully set!"}, DefaultWithNode0001()},
    {"Default",
     "btnDefault",
     {},
     CMD_DEFAULT,
     {"Default parameters successfully!"},
     DefaultBlock()},
};

class CloseDuringScenario : public ConcurrencyTest,
                            public ::testing::WithParamInterface<CloseDuringCase> {};

TEST_P(CloseDuringScenario, OperationEndsAsUsual) {
    const CloseDuringCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenSlow(c.Options));
    const int framesBefore = Sim->Received().size();

    bool buttonDisabledMeanwhile = false;
    During([&] { Click(c.Button); },
           [&] {
               buttonDisabledMeanwhile = !Enabled(c.Button);
               Click("btnOpen");
           });

    EXPECT_TRUE(buttonDisabledMeanwhile);
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{c.Frame}));
    EXPECT_EQ(Dialogs.Texts(), c.Dialogs);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(c.Panel));
    EXPECT_EQ(Status(), "Device Not Found!");
    EXPECT_EQ(Find<QAbstractButton>("btnOpen")->text(), "CLOSE");
    EXPECT_EQ(Lamp(), "green");
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_FALSE(Enabled("p2"));
    EXPECT_TRUE(Enabled(c.Button));
}

INSTANTIATE_TEST_SUITE_P(Concurrency, CloseDuringScenario, ::testing::ValuesIn(CloseDuringCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A presence check that runs while an operation's dialog is open finds the module gone: the port
// closes and the group is disabled, but the operation enables its own button again as it ends.
// That button then works on its own; on the closed port nothing is sent and its exchange fails.
struct LostDuringDialogCase {
    const char* Button;
    QStringList Options;  // the module falls silent after that many replies
    QByteArray Frame;
    QString Dialog;
};

void PrintTo(const LostDuringDialogCase& c, std::ostream* os) { *os << c.Button; }

const LostDuringDialogCase LostDuringDialogCases[] = {
    // identify and read of OPEN are answered, this READ is not: its dialog reports the failure
    {"btnRead", {"--answers", "2"}, CMD_READ, "Operation failed!"},
    {"btnSet", {"--answers", "3"}, WriteFrame(SampleBlock()), "Successfully set!"},
    {"btnDefault", {"--answers", "3"}, CMD_DEFAULT, "Default parameters successfully!"},
};

class LostDuringDialogScenario : public ConcurrencyTest,
                                 public ::testing::WithParamInterface<LostDuringDialogCase> {};

TEST_P(LostDuringDialogScenario, ButtonStaysEnabledAndFailsOnTheClosedPort) {
    const LostDuringDialogCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        OpenIdentified(QStringList{"--block", BlockHex(SampleBlock())} + c.Options));
    const int framesBefore = Sim->Received().size();
    ConnectionView duringDialog;
    Dialogs.WhileNextShown([&] {
        Window->Timer1Timer();
        duringDialog = View();
    });

    Click(c.Button);

    const ConnectionView lost{"OPEN", "gray", true, "mixed", "Device Not Found!", true};
    EXPECT_EQ(duringDialog,
              (ConnectionView{"OPEN", "gray", true, "disabled", "Device Not Found!", true}));
    EXPECT_EQ(View(), lost);
    EXPECT_EQ(EnabledInGroup(), QStringList{c.Button});
    const TModuleParams panel = Panel();

    Click(c.Button);

    EXPECT_EQ(Dialogs.Seen(),
              (QList<ShownDialog>{{c.Dialog, Model}, {"Operation failed!", Model}}));
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{c.Frame, CMD_IDENTIFY}))
        << "nothing may be sent on the closed port";
    EXPECT_EQ(View(), lost);
    EXPECT_EQ(EnabledInGroup(), QStringList{c.Button});
    EXPECT_EQ(BlockHex(Panel()), BlockHex(panel));
}

INSTANTIATE_TEST_SUITE_P(Concurrency, LostDuringDialogScenario,
                         ::testing::ValuesIn(LostDuringDialogCases),
                         [](const auto& info) { return std::string(info.param.Button); });

}  // namespace
