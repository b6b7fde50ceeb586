// The identifier fields, driven by real key events through the window's key filter.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <functional>

#include "HexIdEdit.h"
#include "test_window_fixture.h"

namespace {

class IdFieldTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Window->EnableParamControls(true);
        NetID = Get<QLineEdit>("edtNetID");
        NodeID = Get<QLineEdit>("edtNodeID");
    }
    // Puts Text into the field and the cursor at Cursor without going through the keys.
    void Prepare(QLineEdit* Field, const QString& Text, int Cursor) {
        Field->setText(Text);
        Field->setCursorPosition(Cursor);
        Field->setFocus();
    }

    // Opens Field's context menu as a right click does and, while it is open, runs WhileOpen and
    // then triggers the entry named Action. Returns whether that entry was enabled.
    bool ChooseFromContextMenu(QLineEdit* Field, const char* Action,
                               const std::function<void()>& WhileOpen = {}) {
        bool enabled = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no context menu";
                return;
            }
            if (WhileOpen) WhileOpen();
            auto* entry = menu->findChild<QAction*>(Action);
            if (!entry) {
                ADD_FAILURE() << "no menu entry " << Action;
            } else {
                enabled = entry->isEnabled();
                entry->trigger();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                Field->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(Field, &event);
        return enabled;
    }

    // Gives Field the focus the way a mouse button does: the press, then its release.
    void ClickInto(QLineEdit* Field, Qt::MouseButton Button, QPoint At = QPoint(1, 10)) {
        QTest::mousePress(Field, Button, {}, At);
        QTest::mouseRelease(Field, Button, {}, At);
    }

    QLineEdit* NetID = nullptr;
    QLineEdit* NodeID = nullptr;
};

}  // namespace

TEST_F(IdFieldTest, HexDigitsReplaceByPositionInUpperCase) {
    Prepare(NetID, "00000000", 0);
    QTest::keyClicks(NetID, "a1b2");
    EXPECT_EQ(NetID->text(), "A1B20000");
    EXPECT_EQ(NetID->cursorPosition(), 4);
    QTest::keyClicks(NetID, "cdefCDEF");  // runs past the end: the rest is dropped
    EXPECT_EQ(NetID->text(), "A1B2CDEF");
    EXPECT_EQ(NetID->cursorPosition(), 8);

    Prepare(NodeID, "1234", 1);
    QTest::keyClick(NodeID, 'f');
    EXPECT_EQ(NodeID->text(), "1F34");
    EXPECT_EQ(NodeID->cursorPosition(), 2);
}

TEST_F(IdFieldTest, OtherCharactersPassNothing) {
    Prepare(NetID, "12345678", 3);
    for (const char* keys : {"g", "G", "z", " ", "-", "+", "x", "/", ".", "!"}) {
        QTest::keyClicks(NetID, keys);
        EXPECT_EQ(NetID->text(), "12345678") << keys;
        EXPECT_EQ(NetID->cursorPosition(), 3) << keys;
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(NetID, key);
        EXPECT_EQ(NetID->text(), "12345678");
    }
    // A character that some keyboard layout types directly.
    QTest::sendKeyEvent(QTest::Click, NetID, Qt::Key_unknown, QStringLiteral("ä"), Qt::NoModifier);
    EXPECT_EQ(NetID->text(), "12345678");
}

TEST_F(IdFieldTest, BackspaceAndDeleteTurnPositionsIntoZero) {
    Prepare(NetID, "12345678", 3);
    QTest::keyClick(NetID, Qt::Key_Backspace);
    EXPECT_EQ(NetID->text(), "12045678");
    EXPECT_EQ(NetID->cursorPosition(), 2);
    QTest::keyClick(NetID, Qt::Key_Left);
    QTest::keyClick(NetID, Qt::Key_Delete);
    EXPECT_EQ(NetID->text(), "10045678");
    EXPECT_EQ(NetID->cursorPosition(), 1);

    // At the ends there is nothing to clear.
    Prepare(NodeID, "ABCD", 0);
    QTest::keyClick(NodeID, Qt::Key_Backspace);
    EXPECT_EQ(NodeID->text(), "ABCD");
    NodeID->setCursorPosition(4);
    QTest::keyClick(NodeID, Qt::Key_Delete);
    EXPECT_EQ(NodeID->text(), "ABCD");
    QTest::keyClick(NodeID, Qt::Key_Backspace);
    EXPECT_EQ(NodeID->text(), "ABC0");
    EXPECT_EQ(NodeID->cursorPosition(), 3);
}

TEST_F(IdFieldTest, SelectionIsClearedToZeroByEachEditingKey) {
    struct Row {
        const char* What;
        Qt::Key Key;
        char Typed;
        const char* Expected;
        int Cursor;
    };
    const Row rows[] = {
        {"Backspace", Qt::Key_Backspace, 0, "12000678", 2},
        {"Delete", Qt::Key_Delete, 0, "12000678", 2},
        {"a digit", Qt::Key_unknown, 'e', "12E00678", 3},
    };
    for (const Row& row : rows) {
        Prepare(NetID, "12345678", 0);
        NetID->setSelection(2, 3);
        if (row.Typed)
            QTest::keyClick(NetID, row.Typed);
        else
            QTest::keyClick(NetID, row.Key);
        EXPECT_EQ(NetID->text(), row.Expected) << row.What;
        EXPECT_EQ(NetID->cursorPosition(), row.Cursor) << row.What;
        EXPECT_FALSE(NetID->hasSelectedText()) << row.What;
    }
}

TEST_F(IdFieldTest, ControlKeyCombinationsDoNothing) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("ABCD");
    Prepare(NetID, "12345678", 2);
    QTest::keyClick(NetID, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(NetID->text(), "12345678");

    NetID->setSelection(0, 4);
    QTest::keyClick(NetID, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "ABCD");
    QTest::keyClick(NetID, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(NetID->text(), "12345678");
    EXPECT_EQ(clipboard->text(), "ABCD");
    QTest::keyClick(NetID, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(NetID->text(), "12345678");
}

TEST_F(IdFieldTest, InsertAndDeleteCombinationsStillCopyCutAndPaste) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("12gz");
    Prepare(NodeID, "ABCD", 0);
    QTest::keyClick(NodeID, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(NodeID->text(), "1200");
    EXPECT_EQ(NodeID->cursorPosition(), 4);

    Prepare(NetID, "89ABCDEF", 0);
    NetID->setSelection(2, 4);
    QTest::keyClick(NetID, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "ABCD");
    NetID->setSelection(0, 2);
    QTest::keyClick(NetID, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), "89");
    EXPECT_EQ(NetID->text(), "00ABCDEF");
}

TEST_F(IdFieldTest, PastedTextKeepsOnlyHexDigitsAndTheLength) {
    struct Row {
        const char* Before;
        int Start, Selected;
        const char* Clipboard;
        const char* After;
    };
    const Row rows[] = {
        {"00000000", 0, 0, "12gz", "12000000"},
        {"FFFFFFFF", 2, 0, "a b-c", "FFA0B0CF"},
        {"12345678", 6, 0, "abcdef", "123456AB"},  // cut at the last position
        {"12345678", 1, 6, "9", "19000008"},       // the selection is cleared first
        {"12345678", 0, 0, "xyz\n", "00005678"},
        {"12345678", 0, 0, "ｆ", "02345678"},  // a full-width letter is not a digit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Clipboard);
        QApplication::clipboard()->setText(QString::fromUtf8(row.Clipboard));
        Prepare(NetID, row.Before, row.Start);
        if (row.Selected) NetID->setSelection(row.Start, row.Selected);
        QTest::keyClick(NetID, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(NetID->text(), row.After);
    }
}

TEST_F(IdFieldTest, ContextMenuPastesThroughTheSameRule) {
    QApplication::clipboard()->setText("12gz");
    Prepare(NodeID, "ABCD", 0);
    QString menuEntries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) menuEntries += action->objectName() + " ";
        auto* paste = menu->findChild<QAction*>("edit-paste");
        ASSERT_NE(paste, nullptr);
        EXPECT_TRUE(paste->isEnabled());
        paste->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            NodeID->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(NodeID, &event);
    EXPECT_EQ(NodeID->text(), "1200");
    EXPECT_TRUE(menuEntries.contains("edit-cut")) << qPrintable(menuEntries);
}

// How the field was entered decides what a paste overwrites: entered other than by a left click it
// has selected all, and with the cursor after the last position a paste starts at the first.
TEST_F(IdFieldTest, PasteAfterEnteringReplacesAsTheWayInDecides) {
    enum class Way { RightClick, Tab, LeftClickAtTheStart, AlreadyIn };
    struct Row {
        const char* What;
        Way In;
        int Cursor;   // where the program left the cursor before
        bool ByMenu;  // else Shift+Insert
        const char* Clipboard;
        const char* After;
    };
    const Row rows[] = {
        // After start or a READ the cursor stands after the last position.
        {"right click after start", Way::RightClick, 4, true, "12gz", "1200"},
        {"right click", Way::RightClick, 2, true, "12", "1200"},
        {"Tab", Way::Tab, 2, true, "12", "1200"},
        {"left click at the start", Way::LeftClickAtTheStart, 2, true, "12", "12CD"},
        {"menu, already in, cursor in the middle", Way::AlreadyIn, 1, true, "12", "A12D"},
        {"menu, already in, cursor after the last", Way::AlreadyIn, 4, true, "12", "12CD"},
        {"Shift+Insert, cursor after the last", Way::AlreadyIn, 4, false, "12gz", "1200"},
        {"Shift+Insert, cursor in the middle", Way::AlreadyIn, 3, false, "12", "ABC1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // The closed context menu of the row before may have left the window inactive.
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        QApplication::clipboard()->setText(row.Clipboard);
        NodeID->setText(row.In == Way::RightClick && row.Cursor == 4 ? "0000" : "ABCD");
        NodeID->setCursorPosition(row.Cursor);
        QLineEdit* focused = row.In == Way::AlreadyIn ? NodeID : NetID;
        focused->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }));
        switch (row.In) {
            case Way::RightClick:
                ClickInto(NodeID, Qt::RightButton);
                break;
            case Way::Tab:
                QTest::keyClick(NetID, Qt::Key_Tab);
                break;
            case Way::LeftClickAtTheStart:
                ClickInto(NodeID, Qt::LeftButton);
                break;
            case Way::AlreadyIn:
                break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return NodeID->hasFocus(); }));

        if (row.ByMenu) {
            EXPECT_TRUE(ChooseFromContextMenu(NodeID, "edit-paste"));
        } else {
            QTest::keyClick(NodeID, Qt::Key_Insert, Qt::ShiftModifier);
        }
        EXPECT_EQ(NodeID->text(), row.After);
    }
}

// A presence check that loses the module disables the panel while the field's context menu may be
// open; what is chosen from it then changes nothing.
TEST_F(IdFieldTest, DisabledFieldTakesNothingFromAnOpenContextMenu) {
    for (const char* action : {"edit-paste", "edit-cut", "edit-delete"}) {
        SCOPED_TRACE(action);
        Window->EnableParamControls(true);
        QApplication::clipboard()->setText("12");
        Prepare(NodeID, "ABCD", 0);
        NodeID->setSelection(1, 2);

        ChooseFromContextMenu(NodeID, action, [&] { Window->EnableParamControls(false); });

        EXPECT_EQ(NodeID->text(), "ABCD");
        EXPECT_EQ(QApplication::clipboard()->text(), "12");
    }
}

TEST_F(IdFieldTest, TextSetByTheProgramIsMadeValid) {
    const std::pair<const char*, const char*> rows[] = {
        {"0a1b2c3d", "0A1B2C3D"}, {"12", "12000000"}, {"123456789", "12345678"},
        {"12gz", "12000000"},     {"", "00000000"},
    };
    for (const auto& [set, shown] : rows) {
        NetID->setText(set);
        EXPECT_EQ(NetID->text(), shown) << set;
    }
    // The Node ID keeps four positions also after a step past FFFF has been written to it.
    NodeID->setText("10000");
    EXPECT_EQ(NodeID->text(), "1000");
}

TEST_F(IdFieldTest, TypedNetIdIsCollectedAsItsBytes) {
    Prepare(NetID, "00000000", 0);
    QTest::keyClicks(NetID, "0a1b2c3d");
    Prepare(NodeID, "0000", 0);
    QTest::keyClicks(NodeID, "beef");
    const TModuleParams params = Collected();
    const std::uint8_t net[] = {0x0A, 0x1B, 0x2C, 0x3D}, node[] = {0xBE, 0xEF};
    EXPECT_TRUE(std::equal(net, net + 4, params.NetID));
    EXPECT_TRUE(std::equal(node, node + 2, params.NodeID));
}

TEST_F(IdFieldTest, TabStillMovesOn) {
    Window->activateWindow();
    Prepare(NetID, "00000000", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return NetID->hasFocus(); }, 5000));
    QTest::keyClick(NetID, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return NodeID->hasFocus(); }, 5000));
    EXPECT_EQ(NetID->text(), "00000000");
}

// The field keeps its own rule without the window's key filter: every character becomes a
// hexadecimal digit or "0", and the length stays.
TEST(HexIdEditAlone, EveryWayInKeepsHexDigitsAndLength) {
    HexIdEdit field;
    field.SetDigits(4);
    EXPECT_EQ(field.text(), "0000");
    field.show();
    field.setText("ABCD");
    field.setCursorPosition(0);
    QTest::keyClicks(&field, "1g");
    EXPECT_EQ(field.text(), "10CD");
    EXPECT_EQ(field.cursorPosition(), 2);
    QTest::keyClick(&field, 'e', Qt::AltModifier);
    EXPECT_EQ(field.text(), "10ED");

    QApplication::clipboard()->setText("12gz");
    field.setCursorPosition(0);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), "1200");

    field.SetDigits(2);
    EXPECT_EQ(field.text(), "12");
    EXPECT_EQ(field.maxLength(), 2);
}
