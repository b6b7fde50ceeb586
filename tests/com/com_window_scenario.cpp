// One session of the real window on a COM port, with pelliwend-sim (started with --hangup-after 5)
// at the other end: OPEN identifies and reads, SET writes the panel's block twice with the node id
// stepping after each write, DEFAULT restores the module's block, and then the module goes away
// and the presence check notices. tests/wine/run plays it natively and under Wine and compares
// the frames that the simulator logged. The port is COM1 unless PELLIWEND_SCENARIO_PORT names
// another number.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ModalCloser.h"
#include "TShape.h"
#include "UMainForm.h"
#include "protocol.h"

namespace {

int ScenarioPort() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("PELLIWEND_SCENARIO_PORT", &ok);
    return ok ? port : 1;
}

class WindowScenario : public testing::Test {
protected:
    template <class T = QWidget>
    T* Find(const char* Name) const {
        T* w = Window->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(w, nullptr) << "no control named " << Name;
        return w;
    }
    void Click(const char* Name) { QTest::mouseClick(Find<QAbstractButton>(Name), Qt::LeftButton); }
    QString Status() const { return Find<QLabel>("lblStatus")->text(); }
    QString Text(const char* Name) const { return Find<QLineEdit>(Name)->text(); }
    QString PanelHex() const {
        TModuleParams p{};
        Window->CollectParams(p);
        return QString::fromLatin1(ParamsToBytes(p).toHex().toUpper());
    }
    bool LampGray() const {
        return Find<TShape>("shpLight")->BrushColor() == QColor(0x80, 0x80, 0x80);
    }
    QStringList DialogTexts() const {
        QStringList texts;
        for (const SeenModal& m : Dialogs.Seen()) texts << m.Text;
        return texts;
    }

    ModalCloser Dialogs;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(WindowScenario, OpenSetTwiceWithAutoAddDefaultThenTheModuleIsPulled) {
    Window = std::make_unique<TfrmMain>();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Find<QComboBox>("cbxComm")->setCurrentIndex(ScenarioPort() - 1);

    TModuleParams defaults{};
    GetDefaultParams(defaults);
    const QString defaultHex = QString::fromLatin1(ParamsToBytes(defaults).toHex().toUpper());

    Click("btnOpen");
    ASSERT_EQ(Status(), "Device Found!") << Find<QLabel>("lblStatus")->toolTip().toStdString();
    QTimer* presence = Find<QTimer>("Timer1");
    ASSERT_TRUE(presence->isActive());
    presence->setInterval(600000);  // no presence check between the steps: the frames stay fixed
    EXPECT_EQ(Text("edtModel"), "PW433");
    EXPECT_EQ(PanelHex(), defaultHex);

    Find<QLineEdit>("edtNetID")->setText("BEEF");
    Find<QLineEdit>("edtNodeID")->setText("12FF");
    Find<QComboBox>("cbxChannel")->setCurrentIndex(9);
    Find<QCheckBox>("cbAutoAdd")->setChecked(true);
    Click("btnSet");
    EXPECT_EQ(Text("edtNodeID"), "1300");
    Click("btnSet");
    EXPECT_EQ(Text("edtNodeID"), "1301");

    Click("btnDefault");
    EXPECT_EQ(PanelHex(), defaultHex);
    EXPECT_EQ(DialogTexts(), (QStringList{"Successfully set!", "Successfully set!",
                                          "Default parameters successfully!"}));

    // The simulator has hung up after its fifth reply; the next presence check finds no module.
    presence->setInterval(500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return LampGray(); }, 10000));
    EXPECT_EQ(Status(), "Device Not Found!");
    EXPECT_EQ(Find<QAbstractButton>("btnOpen")->text(), "OPEN");
}

}  // namespace
