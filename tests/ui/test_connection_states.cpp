// OPEN, CLOSE, identification and the presence check: the window's states and how it moves between
// them, seen on the real window and in the frames the simulated module received.
#include "test_connection_fixture.h"

namespace {

const QByteArray Identify = CMD_IDENTIFY;
const QByteArray Read = CMD_READ;

TModuleParams WithBand(TModuleParams Params, std::uint8_t Band) {
    Params.Band = Band;
    return Params;
}

struct OpenCase {
    const char* Name;
    bool Module;  // false: the port's link names no device
    QStringList Options;
    ConnectionView View;
    QString Model;
    QString Version;
    TModuleParams Panel;
    QStringList Dialogs;
    QList<QByteArray> Frames;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.Name; }

const OpenCase OpenCases[] = {
    {"AnsweringModule",
     true,
     {"--block", BlockHex(SampleBlock())},
     IdentifiedView,
     "PW868",
     "2.1",
     SampleBlock(),
     {},
     {Identify, Read}},
    {"SilentModule", true, {"--silent"}, NotIdentifiedView, "", "", DefaultBlock(), {}, {Identify}},
    {"NoDevice", false, {}, ClosedView, "", "", DefaultBlock(), {}, {}},
    // A read reply of the trailing bytes alone is no block: the panel keeps what it showed, and
    // the presence check starts as after an unanswered read.
    {"ReadReplyTooShort",
     true,
     {"--block", BlockHex(SampleBlock()), "--reply", "01=0D0A"},
     IdentifiedView,
     "PW868",
     "2.1",
     DefaultBlock(),
     {"Operation failed!"},
     {Identify, Read}},
    // The presence check starts whether or not the read was answered.
    {"ReadUnanswered",
     true,
     {"--block", BlockHex(SampleBlock()), "--answers", "1"},
     IdentifiedView,
     "PW868",
     "2.1",
     DefaultBlock(),
     {"Operation failed!"},
     {Identify, Read}},
    {"IdentifyReplyOfTrailingBytesOnly",
     true,
     {"--block", BlockHex(SampleBlock()), "--reply", "AA=0D0A"},
     IdentifiedView,
     "",
     "",
     SampleBlock(),
     {},
     {Identify, Read}},
};

class OpenScenario : public ConnectionTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenScenario, ReachesItsState) {
    const OpenCase& c = GetParam();
    if (c.Module) {
        ASSERT_NO_FATAL_FAILURE(StartModule(c.Options));
    } else {
        Ports.Link(Port, Ports.PortsDir() + "/no-such-device");
    }
    ASSERT_NO_FATAL_FAILURE(ShowWindow());

    Click("btnOpen");

    EXPECT_EQ(View(), c.View);
    EXPECT_EQ(Text("edtModel"), c.Model);
    EXPECT_EQ(Text("edtVer"), c.Version);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(c.Panel));
    EXPECT_EQ(Dialogs.Texts(), c.Dialogs);
    EXPECT_TRUE(Find<QAbstractButton>("btnOpen")->isEnabled());
    if (c.Module) {
        EXPECT_EQ(Hex(Sim->Received()), Hex(c.Frames));
        EXPECT_EQ(Find<QLabel>("lblStatus")->toolTip(), "");
    } else {
        EXPECT_FALSE(Find<QLabel>("lblStatus")->toolTip().isEmpty())
            << "the status should say why the port did not open";
    }
}

INSTANTIATE_TEST_SUITE_P(Connection, OpenScenario, ::testing::ValuesIn(OpenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The status tooltip tells why the port did not open, until an open succeeds.
TEST_F(ConnectionTest, FailedOpenIsExplainedInTheStatusTooltip) {
    ASSERT_NO_FATAL_FAILURE(StartModule());
    const QString missing = Ports.PortsDir() + "/no-such-device";
    Ports.Link(Port + 1, missing);
    ASSERT_NO_FATAL_FAILURE(ShowWindow(Port + 1));

    Click("btnOpen");
    EXPECT_EQ(View(), ClosedView);
    const QString reason = Find<QLabel>("lblStatus")->toolTip();
    EXPECT_TRUE(reason.contains("no-such-device") && reason.contains("does not exist"))
        << reason.toStdString();

    Find<QComboBox>("cbxComm")->setCurrentIndex(Port - 1);
    Click("btnOpen");
    EXPECT_EQ(View(), IdentifiedView);
    EXPECT_EQ(Find<QLabel>("lblStatus")->toolTip(), "");
}

// A band code the lists cannot show leaves band and frequency empty; the OPEN goes on as usual.
TEST_F(ConnectionTest, OpenWithBandOutOfRangeStartsThePresenceCheck) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(WithBand(SampleBlock(), 7))}));

    EXPECT_EQ(View(), IdentifiedView);
    EXPECT_EQ(Find<QComboBox>("cbxBand")->currentIndex(), -1);
    EXPECT_EQ(Text("edtFrequency"), "");
    EXPECT_EQ(Find<QComboBox>("cbxChannel")->currentText(), "05");
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
}

TEST_F(ConnectionTest, CloseWhileIdentifiedClosesAtOnceAndForgetsTheModule) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    const int framesBefore = Sim->Received().size();

    // What the window shows while the identify exchange on the closed port still waits, and what
    // READ, SET and DEFAULT do when clicked then.
    ConnectionView duringView;
    bool closeButtonEnabled = true;
    During([&] { Click("btnOpen"); },
           [&] {
               duringView = View();
               closeButtonEnabled = Find<QAbstractButton>("btnOpen")->isEnabled();
               Click("btnRead");
               Click("btnSet");
               Click("btnDefault");
           });

    EXPECT_EQ(duringView,
              (ConnectionView{"OPEN", "gray", true, "enabled", "Device Found!", false}));
    EXPECT_FALSE(closeButtonEnabled);
    EXPECT_EQ(View(), ClosedView);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));
    EXPECT_EQ(Text("edtFrequency"), "433.92 MHz");
    EXPECT_EQ(Text("edtModel"), Model);
    EXPECT_EQ(Text("edtVer"), Version);
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{}));
}

// A module that merely stops answering leaves the line up: the real timer's next tick finds it out.
// (A line that hangs up shows at once: test_connection_port_faults.cpp.)
TEST_F(ConnectionTest, ModuleThatStopsAnsweringIsFoundByThePresenceCheck) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    Timer()->setInterval(2000);
    ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
    QTest::qWait(300);
    EXPECT_EQ(View().Status, "Device Found!") << "nothing but the check can tell silence";

    EXPECT_TRUE(QTest::qWaitFor([&] { return Lamp() == "gray"; }, 5000));
    EXPECT_EQ(View(),
              (ConnectionView{"OPEN", "gray", true, "disabled", "Device Not Found!", true}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
}

// Lost by a tick, then opened again while still silent: the timer, still running from the first
// OPEN, identifies the module once it answers again, without reading its parameters.
TEST_F(ConnectionTest, ModuleComingBackIsIdentifiedByALaterTick) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));

    ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
    Window->Timer1Timer();
    EXPECT_EQ(View(),
              (ConnectionView{"OPEN", "gray", true, "disabled", "Device Not Found!", true}));

    const int framesBefore = Sim->Received().size();
    Click("btnOpen");
    EXPECT_EQ(View(),
              (ConnectionView{"CLOSE", "green", false, "disabled", "Device Not Found!", true}));

    Window->Timer1Timer();
    EXPECT_EQ(View().Status, "Device Not Found!") << "still silent: the port stays open";
    EXPECT_EQ(View().Button, "CLOSE");

    ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
    Window->Timer1Timer();

    EXPECT_EQ(View(), IdentifiedView);
    EXPECT_EQ(Text("edtModel"), Model);
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{Identify, Identify, Identify}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
}

// A tick that gets an answer while identified sets model, version and the group again, and reads
// nothing.
TEST_F(ConnectionTest, TickWhileIdentifiedIdentifiesAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    const int framesBefore = Sim->Received().size();
    Find<QLineEdit>("edtModel")->clear();
    Find<QLineEdit>("edtVer")->clear();
    Window->EnableParamControls(false);

    Window->Timer1Timer();

    EXPECT_EQ(View(), IdentifiedView);
    EXPECT_EQ(Text("edtModel"), Model);
    EXPECT_EQ(Text("edtVer"), Version);
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{Identify}));
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
}

// Only a CLOSE while identified stops the presence check: one after the module was lost leaves the
// timer running.
TEST_F(ConnectionTest, CloseWhileNotIdentifiedKeepsARunningTimer) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
    Window->Timer1Timer();
    Click("btnOpen");
    ASSERT_EQ(View(),
              (ConnectionView{"CLOSE", "green", false, "disabled", "Device Not Found!", true}));
    const int framesBefore = Sim->Received().size();

    Click("btnOpen");

    EXPECT_EQ(View(),
              (ConnectionView{"OPEN", "gray", true, "disabled", "Device Not Found!", true}));
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock())) << "the panel keeps the last values";
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{}));
}

TEST_F(ConnectionTest, CloseWhileNotIdentifiedSendsNothingAndKeepsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartModule({"--silent"}));
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Click("btnOpen");
    ASSERT_EQ(View(), NotIdentifiedView);
    const int framesBefore = Sim->Received().size();

    Click("btnOpen");

    EXPECT_EQ(View(), ClosedView);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(DefaultBlock()));
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{}));
}

// A tick while the port is closed does nothing; once opened again the module is there at once.
TEST_F(ConnectionTest, ReopeningAfterCloseIdentifiesAndReadsAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    Click("btnOpen");
    ASSERT_EQ(View(), ClosedView);
    const int framesBefore = Sim->Received().size();

    Window->Timer1Timer();
    EXPECT_EQ(Sim->Received().size(), framesBefore) << "no exchange on a closed port";

    Click("btnOpen");
    EXPECT_EQ(View(), IdentifiedView);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
    EXPECT_EQ(Hex(FramesAfter(framesBefore)), Hex(QList<QByteArray>{Identify, Read}));
}

}  // namespace
