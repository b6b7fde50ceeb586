// Ports that cannot serve and devices that go away: each leaves the window in one row of its state
// table, and the next OPEN on a working port finds the module again.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSerialPort>

#include "test_connection_fixture.h"

namespace {

// As a presence check that lost the module leaves it: closed, the timer still running.
const ConnectionView LostView{"OPEN", "gray", true, "disabled", "Device Not Found!", true};

class PortFaultTest : public ConnectionTest {
protected:
    // A fresh module on the same COM port, then OPEN (after CLOSE where the button reads so).
    void ExpectNextOpenFindsTheModule() {
        ASSERT_NO_FATAL_FAILURE(StartModule({"--block", BlockHex(SampleBlock())}));
        if (View().Button == "CLOSE") Click("btnOpen");
        ASSERT_EQ(View().Button, "OPEN");
        Click("btnOpen");
        EXPECT_EQ(View().Button, "CLOSE");
        EXPECT_EQ(View().Status, "Device Found!");
        EXPECT_EQ(View().Group, "enabled");
        EXPECT_EQ(BlockHex(Panel()), BlockHex(SampleBlock()));
        EXPECT_EQ(Find<QLabel>("lblStatus")->toolTip(), "");
    }

    // Waits until the window shows the port closed; the presence check cannot be what closes it,
    // since its ticks are held.
    bool WaitForClosedLamp() {
        return QTest::qWaitFor([&] { return Lamp() == "gray"; }, 5000);
    }
};

enum class OpenFault { HeldByAnotherProgram, MissingDevice, NotASerialPort };

struct OpenFaultCase {
    const char* Name;
    OpenFault Fault;
    ConnectionView View;
    const char* Reason;  // in the status tooltip
};

void PrintTo(const OpenFaultCase& c, std::ostream* os) { *os << c.Name; }

const OpenFaultCase OpenFaultCases[] = {
    {"HeldByAnotherProgram", OpenFault::HeldByAnotherProgram, ClosedView,
     "is in use by another program."},
    {"MissingDevice", OpenFault::MissingDevice, ClosedView, "does not exist."},
    // The device opens and is let go again at once: the port reads open, nothing is sent, and the
    // identification fails by time-out.
    {"NotASerialPort", OpenFault::NotASerialPort, NotIdentifiedView, "is not a serial port."},
};

class OpenFaultScenario : public PortFaultTest,
                          public ::testing::WithParamInterface<OpenFaultCase> {};

TEST_P(OpenFaultScenario, OpenReachesItsStateAndTheNextOpenWorks) {
    const OpenFaultCase& c = GetParam();
    QSerialPort holder;
    switch (c.Fault) {
        case OpenFault::HeldByAnotherProgram:
            ASSERT_NO_FATAL_FAILURE(StartModule());
            holder.setPortName(Sim->Device());
            ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
            break;
        case OpenFault::MissingDevice:
            Ports.Link(Port, Ports.PortsDir() + "/no-such-device");
            break;
        case OpenFault::NotASerialPort:
            Ports.Link(Port, "/dev/null");
            break;
    }
    ASSERT_NO_FATAL_FAILURE(ShowWindow());

    Click("btnOpen");

    EXPECT_EQ(View(), c.View);
    const QString reason = Find<QLabel>("lblStatus")->toolTip();
    EXPECT_TRUE(reason.contains(c.Reason)) << reason.toStdString();
    EXPECT_TRUE(Dialogs.Seen().isEmpty()) << Dialogs.Texts().join(", ").toStdString();
    EXPECT_TRUE(Find<QAbstractButton>("btnOpen")->isEnabled());

    holder.close();
    ExpectNextOpenFindsTheModule();
}

INSTANTIATE_TEST_SUITE_P(PortFaults, OpenFaultScenario, ::testing::ValuesIn(OpenFaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

enum class Moment { Idle, DuringRead, DuringPresenceCheck, DuringMessageDialog, NotIdentified };

struct VanishCase {
    const char* Name;
    Moment When;
    ConnectionView View;
    QStringList EnabledInGroup;  // the buttons their own handlers enabled again
    QStringList Dialogs;
};

void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.Name; }

const VanishCase VanishCases[] = {
    {"WhileIdle", Moment::Idle, LostView, {}, {}},
    {"DuringRead",
     Moment::DuringRead,
     {"OPEN", "gray", true, "mixed", "Device Not Found!", true},
     {"btnRead"},
     {"Operation failed!"}},
    {"DuringPresenceCheck", Moment::DuringPresenceCheck, LostView, {}, {}},
    {"DuringMessageDialog",
     Moment::DuringMessageDialog,
     {"OPEN", "gray", true, "mixed", "Device Not Found!", true},
     {"btnSet"},
     {"Successfully set!"}},
    // Not identified, so the presence check was never started.
    {"WhileNotIdentified", Moment::NotIdentified, ClosedView, {}, {}},
};

class VanishScenario : public PortFaultTest, public ::testing::WithParamInterface<VanishCase> {};

// The device going away (the line hangs up, as when the cable is pulled) shows at once, without
// waiting for the presence check.
TEST_P(VanishScenario, WindowShowsTheLossAtOnceAndTheNextOpenWorks) {
    const VanishCase& c = GetParam();
    if (c.When == Moment::NotIdentified) {
        ASSERT_NO_FATAL_FAILURE(StartModule({"--silent"}));
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        Click("btnOpen");
        ASSERT_EQ(View(), NotIdentifiedView);
    } else {
        ASSERT_NO_FATAL_FAILURE(OpenIdentified({"--block", BlockHex(SampleBlock())}));
    }
    const TModuleParams panelBefore = Panel();
    const auto pullTheCable = [&] { Sim->Stop(); };

    ConnectionView whileShown{};
    switch (c.When) {
        case Moment::Idle:
        case Moment::NotIdentified:
            pullTheCable();
            ASSERT_TRUE(WaitForClosedLamp());
            break;
        case Moment::DuringRead:
            ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
            During([&] { Click("btnRead"); }, pullTheCable);
            break;
        case Moment::DuringPresenceCheck:
            ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
            During([&] { Window->Timer1Timer(); }, pullTheCable);
            break;
        case Moment::DuringMessageDialog:
            Find<QCheckBox>("cbAutoAdd")->setChecked(false);  // the panel stays as it was
            Dialogs.WhileNextShown([&] {
                pullTheCable();
                EXPECT_TRUE(WaitForClosedLamp());
                whileShown = View();
            });
            Click("btnSet");
            EXPECT_EQ(whileShown, LostView);
            break;
    }

    EXPECT_EQ(View(), c.View);
    EXPECT_EQ(EnabledInGroup(), c.EnabledInGroup);
    EXPECT_EQ(Dialogs.Texts(), c.Dialogs);
    EXPECT_EQ(BlockHex(Panel()), BlockHex(panelBefore)) << "the panel keeps the last values";
    EXPECT_TRUE(Find<QAbstractButton>("btnOpen")->isEnabled());

    ExpectNextOpenFindsTheModule();
}

INSTANTIATE_TEST_SUITE_P(PortFaults, VanishScenario, ::testing::ValuesIn(VanishCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An exchange that waits when the device goes away ends then, not after its full half second.
TEST_F(PortFaultTest, ExchangeWaitingWhenTheDeviceGoesEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenIdentified());
    ASSERT_NO_FATAL_FAILURE(ToggleAnswering());
    QElapsedTimer sincePulled;
    qint64 checkEndedAfter = -1;
    During(
        [&] {
            Window->Timer1Timer();
            checkEndedAfter = sincePulled.elapsed();
        },
        [&] {
            Sim->Stop();
            sincePulled.start();
        },
        100);
    ASSERT_GE(checkEndedAfter, 0);
    // Pulled after 100 ms, the check would otherwise wait some 400 ms more.
    EXPECT_LT(checkEndedAfter, 200);
    EXPECT_EQ(View(), LostView);
}

}  // namespace
