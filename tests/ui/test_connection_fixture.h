// The fixture of the connection suites: the real window, offscreen, against pelliwend-sim on a
// pseudo-terminal linked as a COM port in a temporary ports directory.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <utility>

#include "ModalCloser.h"
#include "SimProcess.h"
#include "TShape.h"
#include "UMainForm.h"
#include "protocol.h"

// What a message dialog showed.
struct ShownDialog {
    QString Text;
    QString Caption;
    bool operator==(const ShownDialog& o) const { return Text == o.Text && Caption == o.Caption; }
};
inline std::ostream& operator<<(std::ostream& os, const ShownDialog& d) {
    return os << '"' << d.Text.toStdString() << "\" captioned \"" << d.Caption.toStdString() << '"';
}

// Accepts every modal dialog that comes up while it lives (also inside exchanges and other
// dialogs) and tells what each showed.
class DialogCloser {
public:
    QList<ShownDialog> Seen() const {
        QList<ShownDialog> seen;
        for (const SeenModal& m : FCloser.Seen()) seen << ShownDialog{m.Text, m.Title};
        return seen;
    }
    QStringList Texts() const {
        QStringList texts;
        for (const SeenModal& m : FCloser.Seen()) texts << m.Text;
        return texts;
    }
    // Runs Action once while the next dialog is shown; the dialog is closed when Action returns.
    void WhileNextShown(std::function<void()> Action) {
        FCloser.SetInspector([Action = std::move(Action)](QWidget*) mutable {
            if (!Action) return;
            const std::function<void()> once = std::exchange(Action, nullptr);
            once();
        });
    }

private:
    ModalCloser FCloser;
};

// The window's connection display, as one value so that a failure prints all of it.
struct ConnectionView {
    QString Button;  // btnOpen's caption
    QString Lamp;    // "gray" or "green" (anything else by its name)
    bool PortListEnabled;
    QString Group;  // the parameter group: "enabled", "disabled" or "mixed"
    QString Status;
    bool TimerRunning;
    bool operator==(const ConnectionView& o) const {
        return Button == o.Button && Lamp == o.Lamp && PortListEnabled == o.PortListEnabled &&
               Group == o.Group && Status == o.Status && TimerRunning == o.TimerRunning;
    }
};
inline std::ostream& operator<<(std::ostream& os, const ConnectionView& v) {
    return os << "{" << v.Button.toStdString() << ", lamp " << v.Lamp.toStdString()
              << ", port list " << (v.PortListEnabled ? "enabled" : "disabled") << ", group "
              << v.Group.toStdString() << ", \"" << v.Status.toStdString() << "\", timer "
              << (v.TimerRunning ? "running" : "stopped") << "}";
}

inline const ConnectionView ClosedView{"OPEN", "gray", true, "disabled", "Device Not Found!",
                                       false};
inline const ConnectionView IdentifiedView{"CLOSE",   "green",         false,
                                           "enabled", "Device Found!", true};
inline const ConnectionView NotIdentifiedView{
    "CLOSE", "green", false, "disabled", "Device Not Found!", false};

inline TModuleParams DefaultBlock() {
    TModuleParams p{};
    GetDefaultParams(p);
    return p;
}

// A block that differs from the default one in every field.
inline TModuleParams SampleBlock() {
    return ParamsFromBytes(QByteArray::fromHex("05030506060302030A1B2C3D1234"));
}

inline QString BlockHex(const TModuleParams& Params) {
    return QString::fromLatin1(ParamsToBytes(Params).toHex().toUpper());
}

inline std::string Hex(const QByteArray& Bytes) { return Bytes.toHex(' ').toUpper().toStdString(); }

inline std::vector<std::string> Hex(const QList<QByteArray>& Frames) {
    std::vector<std::string> out;
    for (const QByteArray& f : Frames) out.push_back(Hex(f));
    return out;
}

class ConnectionTest : public ::testing::Test {
protected:
    static constexpr int Port = 4;
    static inline const QString Model = QStringLiteral("PW868");
    static inline const QString Version = QStringLiteral("2.1");
    static constexpr const char* GroupMembers[] = {"p1",     "p2",      "p3",        "p4",
                                                   "btnSet", "btnRead", "btnDefault"};

    // The simulator answers at once unless told otherwise; tests that measure nothing need no
    // pacing.
    void StartModule(QStringList Options = {}) {
        Options << QStringLiteral("--no-pace") << QStringLiteral("--model") << Model
                << QStringLiteral("--module-version") << Version;
        Sim = std::make_unique<SimProcess>(Options);
        ASSERT_TRUE(Sim->Started()) << "pelliwend-sim did not start";
        Ports.Link(Port, Sim->Device());
    }

    void ShowWindow(int ComPort = Port) {
        Window = std::make_unique<TfrmMain>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Find<QComboBox>("cbxComm")->setCurrentIndex(ComPort - 1);
    }

    // Starts the module, shows the window and opens the port with the module identified.
    void OpenIdentified(const QStringList& Options = {}) {
        ASSERT_NO_FATAL_FAILURE(StartModule(Options));
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        Click("btnOpen");
        ASSERT_EQ(Status(), "Device Found!");
        ASSERT_NO_FATAL_FAILURE(HoldTicks());
    }

    // Keeps the running presence timer from ticking on its own, for tests that call Timer1Timer at
    // the moments they choose. The timer still counts as running.
    void HoldTicks() {
        ASSERT_TRUE(Timer()->isActive());
        ASSERT_EQ(Timer()->interval(), 2000);
        Timer()->setInterval(600000);
    }

    template <class T = QWidget>
    T* Find(const char* Name) const {
        T* w = Window->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(w, nullptr) << "no control named " << Name;
        return w;
    }

    // A real mouse click; it returns when the handler (with its exchanges and dialogs) has ended.
    void Click(const char* Name) { QTest::mouseClick(Find<QAbstractButton>(Name), Qt::LeftButton); }

    // Runs Action once Start has been running for DelayMs, that is while its exchange waits.
    static void During(const std::function<void()>& Start, const std::function<void()>& Action,
                       int DelayMs = 60) {
        QTimer::singleShot(DelayMs, Action);
        Start();
    }

    QTimer* Timer() const { return Find<QTimer>("Timer1"); }
    QString Status() const { return Find<QLabel>("lblStatus")->text(); }
    QString Text(const char* Name) const { return Find<QLineEdit>(Name)->text(); }

    TModuleParams Panel() const {
        TModuleParams p{};
        Window->CollectParams(p);
        return p;
    }

    // The enabled members of the parameter group.
    QStringList EnabledInGroup() const {
        QStringList enabled;
        for (const char* name : GroupMembers)
            if (Find<QWidget>(name)->isEnabled()) enabled << QString::fromLatin1(name);
        return enabled;
    }

    QString GroupState() const {
        const qsizetype enabled = EnabledInGroup().size();
        return enabled == qsizetype(std::size(GroupMembers)) ? "enabled"
               : enabled == 0                                ? "disabled"
                                                             : "mixed";
    }

    QString Lamp() const {
        const QColor fill = Find<TShape>("shpLight")->BrushColor();
        if (fill == QColor(0x80, 0x80, 0x80)) return "gray";
        if (fill == QColor(0x00, 0x80, 0x00)) return "green";
        return fill.name();
    }

    ConnectionView View() const {
        return {Find<QAbstractButton>("btnOpen")->text(),
                Lamp(),
                Find<QWidget>("cbxComm")->isEnabled(),
                GroupState(),
                Status(),
                Timer()->isActive()};
    }

    // The frames the module received after the first Skip.
    QList<QByteArray> FramesAfter(int Skip) { return Sim->Received().mid(Skip); }

    // Switches the module's answering off or on.
    void ToggleAnswering() { Sim->ToggleAnswering(); }

    TempPorts Ports;  // before the window, so that its port mapping sees the links
    std::unique_ptr<SimProcess> Sim;
    DialogCloser Dialogs;
    std::unique_ptr<TfrmMain> Window;
};
