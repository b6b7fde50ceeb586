// The fault soak: the real window, offscreen, through a long seeded run of random user actions -
// OPEN/CLOSE, READ, SET with and without auto-add, DEFAULT, HELP, list changes, typing and pasting
// in the identifier fields, clicks while an exchange waits, idle time for the presence check -
// while pelliwend-sim, switched through its --control commands, misbehaves at random: silence,
// delays across the half-second wait, split replies, garbage, "ok", "OK" with more bytes, noise,
// and a line that hangs up and comes back. After every step the window's invariants are checked.
//
//   PELLIWEND_SOAK_SEED     the run's seed (a failing run prints it; the default is fixed)
//   PELLIWEND_SOAK_ACTIONS  how many actions (1000)
//   PELLIWEND_PROGRESS      a file that also gets the progress lines (scripts/test passes its own
//                           output, which CTest would otherwise hold back until the test ends)
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "ModalCloser.h"
#include "SimProcess.h"
#include "TShape.h"
#include "UMainForm.h"
#include "UrlOpener.h"
#include "protocol.h"

namespace {

// The lists hold the ports from COM1 on, so a port's index is its number less one. The simulator's
// link gets the same number in SetUp.
constexpr int PORT = 4;
constexpr int EMPTY_PORT = 6;  // a port with nothing behind it
// Fixed, so that runs without the variable all draw from the same series.
constexpr unsigned DEFAULT_SEED = 20261224;
constexpr int DEFAULT_ACTIONS = 1000;

// A line of progress every tenth of the run, on standard output and in PELLIWEND_PROGRESS.
class Progress {
public:
    // The file is opened for appending, so lines already there stay. If it can't be opened, Extra
    // stays null and the lines go to standard output alone.
    explicit Progress(int Total) : Total(Total) {
        const QString Path = qEnvironmentVariable("PELLIWEND_PROGRESS");
        if (!Path.isEmpty()) Extra = std::fopen(Path.toLocal8Bit().constData(), "a");
        Clock.start();
    }
    ~Progress() {
        if (Extra) std::fclose(Extra);
    }
    void Step(int Done) {
        // With fewer than ten actions Total / 10 is zero and can't divide, so such a run reports
        // nothing. With 1000 actions there is a line after every 100.
        if (Total < 10 || Done % (Total / 10) != 0) return;
        for (std::FILE* Out : {stdout, Extra}) {
            if (!Out) continue;
            std::fprintf(Out, "soak: %d of %d actions, %.0f s\n", Done, Total,
                         Clock.elapsed() / 1000.0);
            // Flushed at once, as a line left in the buffer would show nothing of a run that
            // hangs.
            std::fflush(Out);
        }
    }

private:
    const int Total;
    std::FILE* Extra = nullptr;
    QElapsedTimer Clock;
};

// An unset variable and one that isn't a decimal number both give the default; a mistyped seed is
// not an error.
unsigned long EnvNumber(const char* Name, unsigned long Default) {
    bool ok = false;
    const unsigned long value = qEnvironmentVariable(Name).toULong(&ok);
    return ok ? value : Default;
}

QString Hex(const QByteArray& Bytes) { return QString::fromLatin1(Bytes.toHex(' ').toUpper()); }

// What the user does in one step.
enum class Action {
    OpenClose,
    Read,
    Set,
    Default,
    Help,
    ToggleAutoAdd,
    PickBand,
    PickChannel,
    PickOtherList,
    TypeInId,
    PasteInId,
    PickPort,
    ClickDuringExchange,
    Idle,
};

// Step looks its action up here with at(), which throws for a missing one, so a new action needs a
// name as well as a weight. The names are also the keys of the summary's counts.
const std::map<Action, const char*> ACTION_NAMES{
    {Action::OpenClose, "OPEN/CLOSE"},
    {Action::Read, "READ"},
    {Action::Set, "SET"},
    {Action::Default, "DEFAULT"},
    {Action::Help, "HELP"},
    {Action::ToggleAutoAdd, "auto-add on/off"},
    {Action::PickBand, "band change"},
    {Action::PickChannel, "channel change"},
    {Action::PickOtherList, "other list change"},
    {Action::TypeInId, "typing in an id field"},
    {Action::PasteInId, "pasting in an id field"},
    {Action::PickPort, "port change"},
    {Action::ClickDuringExchange, "click while an exchange waits"},
    {Action::Idle, "idle (presence checks)"},
};

// Weights of the actions: the buttons that talk to the module come most often.
const std::pair<Action, int> ACTION_WEIGHTS[] = {
    {Action::OpenClose, 14},    {Action::Read, 12},
    {Action::Set, 12},          {Action::Default, 6},
    {Action::Help, 3},          {Action::ToggleAutoAdd, 4},
    {Action::PickBand, 6},      {Action::PickChannel, 6},
    {Action::PickOtherList, 5}, {Action::TypeInId, 8},
    {Action::PasteInId, 6},     {Action::PickPort, 2},
    {Action::Idle, 6},          {Action::ClickDuringExchange, 8},
};

// How the module misbehaves from one step on, as simulator commands.
struct Fault {
    // Kind is the key in the summary and the name told on a failure. With no commands the
    // injection only clears the fault before it.
    std::string Kind;
    QStringList Commands;
};

// A row of the window's state table.
enum class Row { Closed, OpenNotIdentified, OpenIdentified };

const char* RowName(Row r) {
    switch (r) {
        case Row::Closed:
            return "Closed";
        case Row::OpenNotIdentified:
            return "Open, not identified";
        case Row::OpenIdentified:
            return "Open, identified";
    }
    return "?";
}

// Runs one window against one simulator process for the whole soak. Step does a single action and
// checks what that action promises; the Check methods then test what must hold after any action.
// Writes are checked by comparing two lists that grow during the run: the blocks shown at each SET
// click and the frames the simulator says it got. Cursors such as SetsMatched and DialogsSeen
// carry over from step to step, so nothing is checked twice and what comes late is still checked.
class FaultSoak : public ::testing::Test {
protected:
    void SetUp() override {
        Seed = unsigned(EnvNumber("PELLIWEND_SOAK_SEED", DEFAULT_SEED));
        Actions = int(EnvNumber("PELLIWEND_SOAK_ACTIONS", DEFAULT_ACTIONS));
        // Seeded before anything draws from it.
        Random.seed(Seed);
        // Printed before anything is started, so the seed is known even when the run crashes or
        // hangs.
        std::printf(
            "soak: seed %u, %d actions (replay: PELLIWEND_SOAK_SEED=%u "
            "PELLIWEND_SOAK_ACTIONS=%d)\n",
            Seed, Actions, Seed, Actions);
        std::fflush(stdout);

        // Started before the window, so that the port's link is there when the window first opens
        // it.
        Sim = std::make_unique<SimProcess>(QStringList{"--no-pace", "--control", "--link",
                                                       QStringLiteral("COM%1").arg(PORT), "--model",
                                                       "PW868", "--module-version", "2.1"});
        ASSERT_TRUE(Sim->Started());
        // HELP would otherwise start a viewer on the machine running the test. The address is kept
        // for the check in Step, and true tells the caller that it was opened.
        PreviousOpener = SetUrlOpener([this](const QUrl& Url) {
            OpenedUrls << Url;
            return true;
        });
        Window = std::make_unique<TfrmMain>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        // COM4 is index 3.
        Find<QComboBox>("cbxComm")->setCurrentIndex(PORT - 1);
        // The eight lists that make up the module's settings. The port list is not among them: it
        // is enabled while the port is closed, just when these are not.
        for (const char* name : {"cbxBaudRate", "cbxParity", "cbxDataBit", "cbxStop", "cbxBand",
                                 "cbxChannel", "cbxDataRate", "cbxPower"})
            Lists << Find<QComboBox>(name);
    }

    void TearDown() override {
        // The window goes first, while the opener it may call, which refers to this fixture, is
        // still the one in place.
        Window.reset();
        SetUrlOpener(PreviousOpener);
    }

    template <class T = QWidget>
    T* Find(const char* Name) const {
        // The name must match the control's object name and T its class or a base of it. A miss is
        // reported by name, as the null alone would not tell which control was wanted.
        T* w = Window->findChild<T*>(QString::fromLatin1(Name));
        if (!w) ADD_FAILURE() << "no control named " << Name;
        return w;
    }

    // Both ends are included: Number(0, 3) can give four values, as an index into four entries
    // needs.
    int Number(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
    bool Chance(double P) { return std::bernoulli_distribution(P)(Random); }

    // With Low at 0 the result may be empty, which for the garbage reply is a case of its own.
    QByteArray RandomBytes(int Low, int High) {
        QByteArray bytes;
        for (int n = Number(Low, High); n > 0; --n) bytes.append(char(Number(0, 255)));
        return bytes;
    }

    // Ten equally likely draws. Eight are faults, and 8 and 9 both mean none, so about one
    // injection in five lets the module behave again.
    Fault RandomFault() {
        switch (Number(0, 9)) {
            case 0:
                return {"silence", {"silent"}};
            case 1:
                // Around the end of the wait: some replies come in time, others too late.
                return {"delay", {QStringLiteral("delay %1").arg(Number(250, 700))}};
            case 2:
                return {"split reply", {QStringLiteral("split %1").arg(Number(40, 250))}};
            case 3:
                return {"garbage reply",
                        {QStringLiteral("reply %1")
                             .arg(QString::fromLatin1(RandomBytes(0, 40).toHex()))}};
            case 4:
                // The bytes are given in hexadecimal: 6F6B is "ok" and the 4F4B of the next case
                // is "OK". Only the case differs, so a comparison that ignores case would wrongly
                // take this reply as a success.
                return {"lower-case ok", {"ok 6F6B"}};
            case 5:
                return {"OK with more bytes",
                        {QStringLiteral("ok 4F4B%1")
                             .arg(QString::fromLatin1(RandomBytes(1, 3).toHex()))}};
            case 6:
                return {"noise on the line",
                        {QStringLiteral("send %1").arg(
                            QString::fromLatin1(RandomBytes(1, 20).toHex()))}};
            case 7:
                return {"hang-up and return", {QStringLiteral("hangup %1").arg(Number(100, 1500))}};
            default:
                return {"none", {}};
        }
    }

    void InjectFault() {
        const Fault fault = RandomFault();
        // Cleared first, so that faults replace each other and don't add up. A fault then lasts
        // over the following steps, until the next injection.
        ASSERT_TRUE(Sim->Control("clear"));
        for (const QString& command : fault.Commands)
            ASSERT_TRUE(Sim->Control(command)) << command.toStdString();
        ++FaultsInjected[fault.Kind];
        CurrentFault = fault.Kind;
    }

    // Draws in proportion to the weights. They add up to 98, so the pick is 0 to 97. A pick of 20
    // is past OPEN/CLOSE's 14, leaves 6, and falls within READ's 12.
    Action RandomAction() {
        int total = 0;
        for (const auto& [action, weight] : ACTION_WEIGHTS) total += weight;
        int pick = Number(0, total - 1);
        for (const auto& [action, weight] : ACTION_WEIGHTS) {
            if (pick < weight) return action;
            pick -= weight;
        }
        return Action::Idle;
    }

    // A real click; it returns when the handler has ended. True when the button took it.
    bool Click(const char* Name) {
        auto* button = Find<QAbstractButton>(Name);
        // Read before the click, since the handler may change the button or leave it disabled. A
        // modal dialog keeps the click from the window, so it counts as not taken.
        const bool enabled = button->isEnabled() && !QApplication::activeModalWidget();
        QTest::mouseClick(button, Qt::LeftButton);
        return enabled;
    }

    // Clicks a button whose handler is then checked for leaving it enabled.
    bool Press(const char* Name) {
        const bool took = Click(Name);
        // Set only for a click that was taken. The inner click of ClickDuringExchange goes through
        // Click instead, so that it doesn't replace the outer button's name here.
        if (took) Clicked = Name;
        return took;
    }

    QLineEdit* RandomIdField() { return Find<QLineEdit>(Chance(0.5) ? "edtNetID" : "edtNodeID"); }

    void PlaceCursor(QLineEdit* Field) {
        // The position goes from before the first character to after the last one the field can
        // hold. The pixel is only near it, which is enough: any place the cursor lands is a valid
        // start.
        const int position = Number(0, Field->maxLength());
        const int digit = Field->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        QTest::mouseClick(Field, Qt::LeftButton, {},
                          QPoint(3 + position * digit, Field->height() / 2));
        if (Chance(0.3)) QTest::keyClick(Field, Number(0, 1) ? Qt::Key_Home : Qt::Key_End);
        // Selects one to five characters backwards, so that the next key or paste replaces text
        // and doesn't only insert.
        if (Chance(0.3)) {
            for (int n = Number(1, 5); n > 0; --n)
                QTest::keyClick(Field, Qt::Key_Left, Qt::ShiftModifier);
        }
    }

    void TypeInId() {
        QLineEdit* field = RandomIdField();
        PlaceCursor(field);
        // Digits and letters of both cases mixed with characters the fields must refuse, among
        // them a blank.
        static const char Characters[] = "0123456789abcdefABCDEFgGxz!_ 9fF";
        for (int n = Number(1, 12); n > 0; --n) {
            // Four draws in ten edit or move, the other six type a character.
            switch (Number(0, 9)) {
                case 0:
                    QTest::keyClick(field, Qt::Key_Backspace);
                    break;
                case 1:
                    QTest::keyClick(field, Qt::Key_Delete);
                    break;
                case 2:
                    QTest::keyClick(field, Number(0, 1) ? Qt::Key_Left : Qt::Key_Right,
                                    Chance(0.3) ? Qt::ShiftModifier : Qt::NoModifier);
                    break;
                case 3:
                    // Cut or paste. The paste takes whatever the clipboard holds by then, be it
                    // text cut here or what an earlier PasteInId put there.
                    QTest::keyClick(field, Number(0, 1) ? Qt::Key_X : Qt::Key_V,
                                    Qt::ControlModifier);
                    break;
                default:
                    // sizeof counts the terminating zero, so the last character is at sizeof - 2.
                    QTest::keyClick(field, Characters[Number(0, sizeof Characters - 2)]);
            }
        }
    }

    void PasteInId() {
        QLineEdit* field = RandomIdField();
        // Texts too long, too short, in lower case, only partly hexadecimal, blank, or outside
        // Latin-1, beside a few that fit.
        static const QString Pieces[] = {
            "12gz", "0A1B2C3D", "ffff", "  ",  "zzzzzzzzzz", "123456789ABCDEF",
            "é€中", "\t\n",     "-1",   "00FE"};
        QString text = Pieces[Number(0, std::size(Pieces) - 1)];
        // Raw bytes read as Latin-1, so control characters, the zero character too, may be in the
        // paste.
        if (Chance(0.3)) text += QString::fromLatin1(RandomBytes(0, 6));
        QApplication::clipboard()->setText(text);
        PlaceCursor(field);
        if (Chance(0.2)) field->selectAll();
        // Shift+Insert is the other way to paste; TypeInId uses Ctrl+V.
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    }

    // Chosen by keys, as a user does it, so the window gets each change on the way and not just
    // the last one. At either end of a list a key may change nothing.
    void PickFrom(const char* Name) {
        auto* list = Find<QComboBox>(Name);
        static const Qt::Key Keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Home,
                                       Qt::Key_End};
        for (int n = Number(1, 3); n > 0; --n) QTest::keyClick(list, Keys[Number(0, 4)]);
    }

    // Clicks Inner while Outer's handler waits for its exchange. A modal dialog takes the clicks
    // from the window, so then nothing is clicked.
    void ClickDuringExchange() {
        // The same button may come up as both, which tests a second click on a button whose
        // handler still runs.
        static const char* Outer[] = {"btnOpen", "btnRead", "btnSet", "btnDefault"};
        static const char* Inner[] = {"btnOpen", "btnRead", "btnSet", "btnDefault", "btnHelp"};
        const char* outer = Outer[Number(0, 3)];
        const char* inner = Inner[Number(0, 4)];
        // Only within this step: a click left over for a later step would change what that step
        // checks.
        QTimer::singleShot(Number(20, 350), Window.get(), [this, outer, inner, at = StepNumber] {
            // The inner click is dropped when its step is over, when a dialog is up, or when the
            // outer button is enabled again, which means its handler has ended and nothing waits
            // any more.
            if (StepNumber != at || QApplication::activeModalWidget() ||
                Find<QWidget>(outer)->isEnabled())
                return;
            // Taken just before the click, so a dialog that was shown earlier in the step isn't
            // put down to it.
            const qsizetype dialogsBefore = Dialogs.Count();
            const std::string name = inner;
            // Noted before the click, while the caption still reads CLOSE. Such a close stops the
            // presence check, and CheckButtons then doesn't ask for the timer.
            if (name == "btnOpen" && Find<QAbstractButton>("btnOpen")->text() == "CLOSE")
                ConcurrentClose = true;
            // An entry with no block matches no frame, so a write caused by this click shows up in
            // CheckWrites as one without a SET.
            if (name == "btnSet") SetBlocks.append(std::nullopt);  // must not write
            const bool took = Click(inner);
            // READ, SET and DEFAULT refuse while another exchange waits: no dialog, nothing sent.
            Expect(
                !took || name == "btnOpen" || name == "btnHelp" || Dialogs.Count() == dialogsBefore,
                name + " clicked while " + outer + " waited did something");
        });
        // Before the press, so the block is the one shown at the click, and ahead of any entry the
        // inner click adds. CheckWrites depends on that order.
        if (std::string(outer) == "btnSet") NoteSet();
        // A new opening starts the presence check again, so an earlier close in mid-exchange
        // excuses nothing from here on.
        if (std::string(outer) == "btnOpen" && Find<QAbstractButton>("btnOpen")->text() == "OPEN")
            ConcurrentClose = false;
        Press(outer);
    }

    // The block the panel shows when SET is clicked; a panel with an empty list must be refused.
    void NoteSet() {
        // Adds one entry for each SET click, also for one the button then doesn't take;
        // CheckWrites passes over entries that led to no write. A list at index -1 shows nothing,
        // and the entry then has no block.
        bool complete = true;
        for (const QComboBox* list : Lists) complete = complete && list->currentIndex() >= 0;
        if (!complete) {
            SetBlocks.append(std::nullopt);
            return;
        }
        TModuleParams params{};
        Window->CollectParams(params);
        SetBlocks.append(ParamsToBytes(params));
    }

    // Lets the window run (presence checks, late replies) for Ms.
    static void Wait(int Ms) {
        // Events are handled until the time is up. A plain sleep would stop the window's timers
        // and leave late replies unread.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void Idle() { Wait(Number(0, 2600)); }

    std::string Step(Action A) {
        // Forgets the last step's button, so that CheckButtons judges only a handler that ran in
        // this step.
        Clicked = nullptr;
        switch (A) {
            case Action::OpenClose:
                // The caption names what a click will do, so OPEN means the port is closed now.
                if (Find<QAbstractButton>("btnOpen")->text() == "OPEN") {
                    // An OPEN starts the presence check afresh; a user who found nothing behind
                    // the other port mostly picks the module's port again first.
                    ConcurrentClose = false;
                    auto* ports = Find<QComboBox>("cbxComm");
                    if (ports->currentIndex() != PORT - 1 && Chance(0.7))
                        ports->setCurrentIndex(PORT - 1);
                    // Nor does a user press OPEN again the very moment the last one failed.
                    Wait(Number(50, 300));
                }
                Press("btnOpen");
                break;
            case Action::Read:
                Press("btnRead");
                break;
            case Action::Set: {
                // Switched before the values below are read, so they are those that hold at the
                // click.
                if (Chance(0.3)) Click("cbAutoAdd");
                // The node id, the dialog count and the block are all taken before the press,
                // because a successful SET with auto-add has already moved the panel on to the
                // next id when the handler returns.
                const QString nodeBefore = Find<QLineEdit>("edtNodeID")->text();
                const bool autoAdd = Find<QCheckBox>("cbAutoAdd")->isChecked();
                const qsizetype dialogsBefore = Dialogs.Count();
                NoteSet();
                // A disabled SET does nothing, so there is no outcome to compare.
                if (!Press("btnSet")) break;
                CheckSetOutcome(nodeBefore, autoAdd, dialogsBefore);
                break;
            }
            case Action::Default: {
                const qsizetype dialogsBefore = Dialogs.Count();
                if (!Press("btnDefault")) break;
                // Only the message of success promises the defaults; after a failure the panel
                // isn't compared with them. The count must have grown, as the last dialog seen
                // could otherwise be an earlier step's.
                if (Dialogs.Count() > dialogsBefore &&
                    Dialogs.Seen().last().Text == "Default parameters successfully!") {
                    TModuleParams shown{}, defaults{};
                    Window->CollectParams(shown);
                    GetDefaultParams(defaults);
                    Expect(shown == defaults, "DEFAULT answered OK shows the default block");
                }
                break;
            }
            case Action::Help: {
                // HELP must add exactly one address, a local PDF, whether the port is open or not.
                const qsizetype before = OpenedUrls.size();
                Click("btnHelp");
                Expect(OpenedUrls.size() == before + 1 && OpenedUrls.last().isLocalFile() &&
                           OpenedUrls.last().path().endsWith(".pdf"),
                       "HELP hands the manual to the system, in every state");
                break;
            }
            case Action::ToggleAutoAdd:
                Click("cbAutoAdd");
                break;
            case Action::PickBand:
                PickFrom("cbxBand");
                break;
            case Action::PickChannel:
                PickFrom("cbxChannel");
                break;
            case Action::PickOtherList: {
                // Band and channel have actions and weights of their own, since the frequency
                // depends on them.
                static const char* Others[] = {"cbxBaudRate", "cbxParity",   "cbxDataBit",
                                               "cbxStop",     "cbxDataRate", "cbxPower"};
                PickFrom(Others[Number(0, 5)]);
                break;
            }
            case Action::TypeInId:
                TypeInId();
                break;
            case Action::PasteInId:
                PasteInId();
                break;
            case Action::PickPort: {
                auto* ports = Find<QComboBox>("cbxComm");
                // Mostly back to the module's port; a list that is disabled takes no choice.
                if (ports->isEnabled())
                    ports->setCurrentIndex((Chance(0.7) ? PORT : EMPTY_PORT) - 1);
                break;
            }
            case Action::ClickDuringExchange:
                ClickDuringExchange();
                break;
            case Action::Idle:
                Idle();
                break;
        }
        return ACTION_NAMES.at(A);
    }

    // Success is told from the dialog alone: a new one since the click, with the success text. The
    // arguments are the values from before the click, which the panel no longer shows.
    void CheckSetOutcome(const QString& NodeBefore, bool AutoAdd, qsizetype DialogsBefore) {
        const QString node = Find<QLineEdit>("edtNodeID")->text();
        const bool succeeded =
            Dialogs.Count() > DialogsBefore && Dialogs.Seen().last().Text == "Successfully set!";
        if (succeeded && AutoAdd) {
            // The id counts up in hexadecimal and wraps within 16 bits: 00FF gives 0100 and FFFF
            // gives 0000, padded to four upper-case digits.
            const QString next =
                QStringLiteral("%1")
                    .arg((NodeBefore.toUInt(nullptr, 16) + 1) & 0xFFFF, 4, 16, QLatin1Char('0'))
                    .toUpper();
            Expect(node == next, "a SET answered OK steps the node id on by one: " +
                                     NodeBefore.toStdString() + " -> " + node.toStdString());
        } else {
            Expect(node == NodeBefore,
                   "SET leaves the node id when it fails or auto-add is off: " +
                       NodeBefore.toStdString() + " -> " + node.toStdString() + ", auto-add " +
                       (AutoAdd ? "on" : "off") + ", dialog \"" +
                       (Dialogs.Count() > DialogsBefore ? Dialogs.Seen().last().Text.toStdString()
                                                        : std::string()) +
                       "\"");
        }
        if (succeeded) {
            // The module has heard exactly this block.
            const std::optional<QByteArray> block = SetBlocks.last();
            // The last entry is this step's own, as no inner click can add another one during a
            // plain SET. Without a block the panel had an empty list, and a success would then be
            // wrong in itself.
            Expect(block.has_value(), "SET with an empty list was refused");
            if (block) {
                QElapsedTimer clock;
                clock.start();
                bool heard = false;
                // The simulator is a process of its own, so its line about the write may arrive
                // after the dialog. It gets two seconds, and the loop ends as soon as the last
                // write is the expected frame.
                while (!heard && clock.elapsed() < 2000) {
                    CollectWrites();
                    heard = !Writes.isEmpty() && Writes.last() == CMD_WRITE + *block;
                    if (!heard) QTest::qWait(10);
                }
                // Also under a hang-up: a late reply of an earlier request never counts as the
                // reply of this one.
                Expect(heard, "a SET answered OK was heard by the module as the panel showed it");
            }
        }
    }

    // Moves new simulator lines into Writes. LinesSeen remembers how far it got, so
    // CheckSetOutcome and CheckWrites can both call it without adding a frame twice.
    void CollectWrites() {
        const QStringList lines = Sim->LinesSoFar();
        for (; LinesSeen < lines.size(); ++LinesSeen) {
            const QString& line = lines[LinesSeen];
            // Only the write frames count. The arrow and its blank are three characters, which
            // mid(3) drops; fromHex skips the blanks between the bytes.
            if (!line.startsWith("<- AA FA 03")) continue;
            Writes.append(QByteArray::fromHex(line.mid(3).toLatin1()));
        }
    }

    // The failure is not fatal, so the other checks of the step still run and report too. The main
    // loop then stops before the next step.
    void Expect(bool Holds, const std::string& What) {
        ++InvariantsChecked;
        if (!Holds) ADD_FAILURE() << "invariant broken: " << What;
    }

    // Caption, lamp, port list, panels and status must all fit the same row. A mixture, such as a
    // green lamp over an enabled port list, fits none and is reported with all that was seen.
    Row CheckStateRow() {
        const QString caption = Find<QAbstractButton>("btnOpen")->text();
        const QColor lamp = Find<TShape>("shpLight")->BrushColor();
        const bool portList = Find<QWidget>("cbxComm")->isEnabled();
        const QString status = Find<QLabel>("lblStatus")->text();
        // Each starts true and is put out by one panel that speaks against it. If both end up
        // false, some panels are enabled and others not, which no row allows.
        bool panels = true, noPanels = true;
        for (const char* name : {"p1", "p2", "p3", "p4"}) {
            const bool enabled = Find<QWidget>(name)->isEnabled();
            panels = panels && enabled;
            noPanels = noPanels && !enabled;
        }
        const QColor gray(0x80, 0x80, 0x80), green(0x00, 0x80, 0x00);
        const std::string seen = caption.toStdString() + ", lamp " + lamp.name().toStdString() +
                                 ", port list " + (portList ? "enabled" : "disabled") +
                                 ", panels " +
                                 (panels     ? "enabled"
                                  : noPanels ? "disabled"
                                             : "mixed") +
                                 ", \"" + status.toStdString() + "\"";
        // Closed takes either spelling of the missing device's text, while an open port takes only
        // the one without the blank.
        std::optional<Row> row;
        if (caption == "OPEN" && lamp == gray && portList && noPanels &&
            (status == "Device Not Found!" || status == "Device Not Found !"))
            row = Row::Closed;
        else if (caption == "CLOSE" && lamp == green && !portList && noPanels &&
                 status == "Device Not Found!")
            row = Row::OpenNotIdentified;
        else if (caption == "CLOSE" && lamp == green && !portList && panels &&
                 status == "Device Found!")
            row = Row::OpenIdentified;
        Expect(row.has_value(), "the display is one row of the state table: " + seen);
        // Falls back to Closed so the later checks can go on; the step has failed already.
        return row.value_or(Row::Closed);
    }

    // Goes by the row found by CheckStateRow: the settings and the three module buttons should be
    // enabled just when the module is identified, but for buttons that their own handler has
    // switched on again.
    void CheckButtons(Row State) {
        Expect(Find<QWidget>("btnOpen")->isEnabled(), "OPEN/CLOSE is enabled after its handler");
        if (Clicked)
            Expect(Find<QWidget>(Clicked)->isEnabled(),
                   std::string("no handler leaves its button disabled: ") + Clicked);
        const bool panels = State == Row::OpenIdentified;
        for (const char* name : {"btnRead", "btnSet", "btnDefault"}) {
            const bool enabled = Find<QWidget>(name)->isEnabled();
            if (panels) {
                Expect(enabled, std::string(name) + " is enabled with the group");
                // With the whole group enabled, a button's earlier excuse is used up. Should the
                // group be disabled later, the button has to earn it again.
                LoneButtons.remove(name);
            } else if (enabled) {
                // Enabled in a disabled group only by its own handler having ended since.
                const bool ownHandler =
                    (Clicked && std::string(Clicked) == name) || LoneButtons.contains(name);
                Expect(ownHandler, std::string(name) +
                                       " stands enabled in a disabled group without having run");
                // Kept beyond this step, because Clicked is forgotten at the next one while the
                // button may stand enabled for many.
                LoneButtons.insert(name);
            } else {
                // The button went off with its group, so from now on it needs a new click to stand
                // enabled alone.
                LoneButtons.remove(name);
            }
        }
        // The controls inside the panels follow their panel.
        for (const char* name : {"edtNetID", "edtNodeID", "cbAutoAdd"})
            Expect(Find<QWidget>(name)->isEnabled() == panels,
                   std::string(name) + " follows the group");
        for (const QComboBox* list : Lists)
            Expect(list->isEnabled() == panels,
                   list->objectName().toStdString() + " follows the group");
        // Only a CLOSE clicked while an exchange waited stops it for an identified module.
        if (State == Row::OpenIdentified && !ConcurrentClose)
            Expect(Find<QTimer>("Timer1")->isActive(),
                   "the presence check runs while the module is identified");
    }

    // Holds in every state, also with the panels disabled: whatever was typed, pasted or read, the
    // fields show whole identifiers and the frequency fits the lists.
    void CheckPanel() {
        for (const QComboBox* list : Lists)
            Expect(list->currentIndex() >= -1 && list->currentIndex() < list->count(),
                   list->objectName().toStdString() + " shows one of its items or none");
        static const QRegularExpression NetId("^[0-9A-F]{8}$"), NodeId("^[0-9A-F]{4}$");
        const QString net = Find<QLineEdit>("edtNetID")->text();
        const QString node = Find<QLineEdit>("edtNodeID")->text();
        Expect(NetId.match(net).hasMatch(), "Net ID is 8 hexadecimal digits: " + net.toStdString());
        Expect(NodeId.match(node).hasMatch(),
               "Node ID is 4 hexadecimal digits: " + node.toStdString());

        // Counted from 1, so an empty list gives 0. Without a band the frequency must be blank; an
        // empty channel list is calculated as channel 0.
        const int b = Find<QComboBox>("cbxBand")->currentIndex() + 1;
        const int ch = Find<QComboBox>("cbxChannel")->currentIndex() + 1;
        QString expected;
        if (b > 0) {
            const int base = BAND_TABLE[b - 1];
            // Each channel is 1 MHz further on. For channel 1, band 2 gives base + 0.92, band 4
            // gives base - 20 + 0.92, and the other bands give base - 20 + 1.92.
            const double f = b == 2   ? ch + base + 0.92 - 1
                             : b == 4 ? ch + (base - 20) + 0.92 - 1
                                      : ch + (base - 20) + 0.92;
            // Two decimals with the locale's own decimal sign, so the check also holds where that
            // is a comma.
            expected = QString::number(f, 'f', 2).replace('.', QLocale().decimalPoint()) + " MHz";
        }
        const QString shown = Find<QLineEdit>("edtFrequency")->text();
        Expect(shown == expected, "the frequency follows band and channel: \"" +
                                      shown.toStdString() + "\", not \"" + expected.toStdString() +
                                      "\"");
    }

    void CheckWrites() {
        CollectWrites();
        // Every write the module received is the panel's block at one SET click, in order; a SET
        // with an empty list, or one clicked while another exchange waited, writes nothing.
        for (; WritesMatched < Writes.size(); ++WritesMatched) {
            // The search goes on from the last match and never back. With clicks A, none, B and
            // frames A, B, the first frame takes A, and the second passes over the empty entry and
            // takes B. Entries are used up only by a frame, so a write heard some steps later
            // still finds its click.
            const QByteArray& frame = Writes[WritesMatched];
            bool found = false;
            while (!found && SetsMatched < SetBlocks.size()) {
                const std::optional<QByteArray>& block = SetBlocks[SetsMatched++];
                found = block && CMD_WRITE + *block == frame;
            }
            Expect(found,
                   "the module received a write of a block the panel did not show at a "
                   "SET: " +
                       Hex(frame).toStdString());
            // The failed search has used up all the entries, so further frames could only repeat
            // the same failure.
            if (!found) return;
        }
    }

    void CheckDialogs() {
        // Anchored at both ends, so a known message with more text around it fails as well. The
        // last form names the list that has no value.
        static const QRegularExpression Known(
            "^(Operation failed!|Successfully set!|Default parameters successfully!|"
            "Select a value for [A-Za-z ]+\\.)$");
        for (; DialogsSeen < Dialogs.Count(); ++DialogsSeen) {
            const SeenModal& seen = Dialogs.Seen()[DialogsSeen];
            // Counted before it is judged, so the summary also lists a text that isn't known.
            ++DialogTexts[seen.Text.toStdString()];
            Expect(seen.ClassName == "TfrmMsg" && Known.match(seen.Text).hasMatch(),
                   "only the operations' own messages are shown, never an error report: " +
                       seen.ClassName.toStdString() + " \"" + seen.Text.toStdString() + "\"");
        }
    }

    unsigned Seed = 0;
    int Actions = 0;
    // The one source of chance for the whole run. An added, dropped or reordered draw changes all
    // that follows, so a seed from a failed run then no longer leads to the same steps.
    std::mt19937 Random;
    // Declared ahead of the simulator and the window, so it is made before them and destroyed
    // after them.
    TempPorts Ports;
    std::unique_ptr<SimProcess> Sim;
    ModalCloser Dialogs{10};
    std::unique_ptr<TfrmMain> Window;
    UrlOpener PreviousOpener;
    QList<QUrl> OpenedUrls;
    QList<QComboBox*> Lists;

    // The button whose click was taken in this step, or null. Only the pointer is kept, so it must
    // be given a string literal.
    const char* Clicked = nullptr;
    // Lets the delayed click of ClickDuringExchange see that its step is over.
    int StepNumber = 0;
    // Buttons that stand enabled in a disabled group because their own handler ended there.
    QSet<QString> LoneButtons;
    // True from a CLOSE clicked during another exchange until the next OPEN.
    bool ConcurrentClose = false;
    // One entry for each SET click in order, with no value where nothing may be written.
    QList<std::optional<QByteArray>> SetBlocks;
    // The first entry not yet passed by the search in CheckWrites; it only grows.
    qsizetype SetsMatched = 0;
    QList<QByteArray> Writes;
    qsizetype WritesMatched = 0;
    qsizetype LinesSeen = 0;
    qsizetype DialogsSeen = 0;
    std::string CurrentFault = "none";

    long InvariantsChecked = 0;
    std::map<std::string, int> FaultsInjected;
    std::map<std::string, int> ActionsTaken;
    std::map<std::string, int> DialogTexts;
    std::map<std::string, int> RowsSeen;
};

TEST_F(FaultSoak, WindowKeepsItsInvariantsUnderRandomActionsAndFaults) {
    QElapsedTimer clock;
    clock.start();
    Progress progress(Actions);
    // Stops after the first step that breaks something, since the window's state is not to be
    // relied on for later checks.
    for (int step = 1; step <= Actions && !HasFailure(); ++step) {
        StepNumber = step;
        // The first step always draws a fault, so CurrentFault comes from a real draw; later about
        // one step in four does.
        if (step == 1 || Chance(0.25)) {
            ASSERT_NO_FATAL_FAILURE(InjectFault());
        }
        // A user facing a closed port mostly opens it again.
        const bool closed = Find<QAbstractButton>("btnOpen")->text() == "OPEN";
        // The 0.7 is drawn only when the port is closed. As RandomAction may pick OPEN too, a
        // closed port is opened in about 74 steps of 100: 0.7 + 0.3 * 14 / 98.
        const Action action = closed && Chance(0.7) ? Action::OpenClose : RandomAction();
        const std::string name = Step(action);
        ++ActionsTaken[name];
        // Comes first because its row tells CheckButtons what to expect. It runs after Step has
        // returned, when no handler is waiting and the display should be settled.
        const Row row = CheckStateRow();
        ++RowsSeen[RowName(row)];
        CheckButtons(row);
        CheckPanel();
        CheckWrites();
        CheckDialogs();
        // The replay gets the full number of actions, since the run stops by itself at the broken
        // step.
        if (HasFailure())
            std::printf(
                "soak: step %d (%s) under fault \"%s\" broke an invariant; replay with "
                "PELLIWEND_SOAK_SEED=%u PELLIWEND_SOAK_ACTIONS=%d\n",
                step, name.c_str(), CurrentFault.c_str(), Seed, Actions);
        progress.Step(step);
    }

    auto print = [](const char* Title, const std::map<std::string, int>& Counts) {
        std::printf("soak: %s:", Title);
        for (const auto& [what, count] : Counts) std::printf(" %s %d;", what.c_str(), count);
        std::printf("\n");
    };
    // Printed after a failed run too. The counts below show what the run really covered: a state
    // or fault that is missing there was not tested with this seed.
    std::printf(
        "soak: seed %u, %d actions in %.1f s, %ld invariants checked, %lld writes "
        "checked\n",
        Seed, Actions, clock.elapsed() / 1000.0, InvariantsChecked,
        static_cast<long long>(Writes.size()));
    print("actions", ActionsTaken);
    print("faults injected", FaultsInjected);
    print("states after a step", RowsSeen);
    print("dialogs", DialogTexts);
    std::fflush(stdout);
}

}  // namespace
