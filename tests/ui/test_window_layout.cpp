// The two forms against their tables: every control by name, kind, parent, place, text and look,
// and the main window's state right after it is created.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "MakerData.h"
#include "SimProcess.h"
#include "TShape.h"
#include "UMsg.h"
#include "test_window_fixture.h"

namespace {

// Holds the two forms against literal expectations. Most of the place, parent and caption checks
// run from the tables, whose rows CheckControls looks up in the live form by object name, reading
// captions through TextOf. The test cases add what a row cannot say: fonts, colours, list items,
// tab order, tooltips and the scrolling layout. Cases on the WindowTest fixture use its ready
// window, while the port list and message dialog cases build their own. Expected values are
// written out here, so a deliberate change to a form needs the matching change in this file.
constexpr int AUTO = -1;  // a label that takes the size of its text

// One expected control. X and Y are relative to the widget named in Parent, not to the form. W set
// to AUTO leaves out the whole size check, so H counts only beside a real width. Text is compared
// exactly, blanks included, and an empty string demands an empty text where nullptr demands
// nothing.
struct ControlRow {
    const char* Name;
    const char* Kind;
    const char* Parent;
    int X, Y, W, H;
    const char* Text;  // caption, title or initial text; nullptr: not checked here
};

// The texts are those of a freshly created window, so the lists show their design selection here
// and the frequency field is already filled. Leading and double blanks, as in " NODE  ID", are
// part of the expected caption. Image1, the panels and the lamp shapes carry nullptr because
// TextOf has no text for them or another check covers them.
const ControlRow MAIN_FORM[] = {
    {"Image1", "QLabel", "TfrmMain", 8, 24, 180, 60, nullptr},
    {"Label15", "QLabel", "TfrmMain", 192, 24, 403, 29, nullptr},
    {"Label16", "QLabel", "TfrmMain", 208, 64, 328, 21, nullptr},
    {"Label21", "QLabel", "TfrmMain", 288, 104, 153, 16, nullptr},
    {"Label14", "LinkLabel", "TfrmMain", 456, 99, 125, 21, nullptr},
    {"Label22", "QLabel", "TfrmMain", 24, 600, 119, 16, "官方淘宝商城："},
    {"Label23", "LinkLabel", "TfrmMain", 144, 600, 243, 16, nullptr},
    {"p1", "QFrame", "TfrmMain", 24, 136, 401, 39, nullptr},
    {"Label1", "QLabel", "p1", 8, 11, AUTO, AUTO, "Model"},
    {"edtModel", "QLineEdit", "p1", 80, 8, 89, 21, ""},
    {"Label2", "QLabel", "p1", 216, 11, AUTO, AUTO, " Version"},
    {"edtVer", "QLineEdit", "p1", 304, 8, 81, 21, ""},
    {"Panel2", "QFrame", "TfrmMain", 448, 136, 97, 73, nullptr},
    {"cbxComm", "QComboBox", "Panel2", 8, 8, 73, 24, "COM1"},
    {"btnOpen", "QPushButton", "Panel2", 8, 40, 57, 25, "OPEN"},
    {"Shape1", "TShape", "Panel2", 72, 40, 17, 25, nullptr},
    {"shpLight", "TShape", "Panel2", 73, 44, 16, 17, nullptr},
    {"GroupBox1", "QGroupBox", "TfrmMain", 16, 208, 409, 89, " Net Parameters "},
    {"GroupBox2", "QGroupBox", "TfrmMain", 16, 320, 409, 105, " Serial Parameters "},
    {"GroupBox3", "QGroupBox", "TfrmMain", 16, 448, 409, 129, " RF Parameters "},
    {"btnSet", "QPushButton", "TfrmMain", 472, 248, 89, 33, "SET"},
    {"btnRead", "QPushButton", "TfrmMain", 472, 338, 89, 33, "READ"},
    {"btnDefault", "QPushButton", "TfrmMain", 472, 429, 89, 33, "DEFAULT"},
    {"btnHelp", "QPushButton", "TfrmMain", 472, 520, 89, 33, "HELP"},
    {"Panel6", "QFrame", "TfrmMain", 8, 624, 601, 33, nullptr},
    {"lblStatus", "QLabel", "Panel6", 8, 8, AUTO, AUTO, "Device Not Found !"},
    // The parameter panel.
    {"p2", "QFrame", "GroupBox1", 8, 18, 393, 63, nullptr},
    {"Label3", "QLabel", "p2", 8, 11, AUTO, AUTO, "NET  ID"},
    {"edtNetID", "HexIdEdit", "p2", 80, 8, 89, 21, "00000000"},
    {"Label4", "QLabel", "p2", 216, 11, AUTO, AUTO, " NODE  ID"},
    {"edtNodeID", "HexIdEdit", "p2", 304, 8, 81, 21, "0000"},
    {"cbAutoAdd", "QCheckBox", "p2", 216, 40, 169, 17, "AUTO ADD 1     "},
    {"p3", "QFrame", "GroupBox2", 8, 18, 393, 79, nullptr},
    {"Label5", "QLabel", "p3", 5, 11, AUTO, AUTO, "Baud Rate"},
    {"cbxBaudRate", "QComboBox", "p3", 83, 11, 89, 24, "9600"},
    {"Label6", "QLabel", "p3", 214, 11, AUTO, AUTO, "Parity"},
    {"cbxParity", "QComboBox", "p3", 291, 11, 89, 24, "None"},
    {"Label7", "QLabel", "p3", 0, 46, AUTO, AUTO, " Data bit"},
    {"cbxDataBit", "QComboBox", "p3", 83, 46, 89, 24, "8"},
    {"Label8", "QLabel", "p3", 214, 46, AUTO, AUTO, "Stop"},
    {"cbxStop", "QComboBox", "p3", 291, 46, 89, 24, "1"},
    {"p4", "QFrame", "GroupBox3", 8, 18, 393, 103, nullptr},
    {"Label9", "QLabel", "p4", 0, 11, AUTO, AUTO, " Band"},
    {"cbxBand", "QComboBox", "p4", 88, 8, 81, 24, "433"},
    {"Label10", "QLabel", "p4", 4, 42, AUTO, AUTO, "Channel"},
    {"cbxChannel", "QComboBox", "p4", 88, 39, 81, 24, "20"},
    {"Label11", "QLabel", "p4", 198, 8, AUTO, AUTO, " Data Rate"},
    {"cbxDataRate", "QComboBox", "p4", 288, 5, 89, 24, "9600"},
    {"Label12", "QLabel", "p4", 201, 39, AUTO, AUTO, " Power"},
    {"cbxPower", "QComboBox", "p4", 288, 37, 89, 24, "7"},
    {"Label13", "QLabel", "p4", 3, 73, AUTO, AUTO, "Frequency"},
    {"edtFrequency", "QLineEdit", "p4", 88, 72, 81, 20, "433.92 MHz"},
};

// lblMsg expects an empty text, which also makes CheckControls pass over the check that the text
// fits its label.
const ControlRow MSG_FORM[] = {
    {"lblMsg", "QLabel", "TfrmMsg", 27, 16, 302, 65, ""},
    {"Button1", "QPushButton", "TfrmMsg", 128, 104, 75, 25, "OK"},
};

// Reads the visible text whatever the widget's kind. The casts also accept subclasses, so
// HexIdEdit is read as a QLineEdit, and check boxes and push buttons both as QAbstractButton.
// Other kinds give a null string, which compares equal to an empty one: a row of such a kind with
// Text "" would pass without proving anything, so give it nullptr.
QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText();
    return {};
}

// Must return void, because the ASSERT macros leave by a plain return. A missing control therefore
// ends the walk through this table and leaves the later rows unchecked, while the calling test
// carries on after the call.
void CheckControls(QWidget* Form, const ControlRow* Rows, std::size_t Count) {
    for (std::size_t i = 0; i < Count; ++i) {
        const ControlRow& row = Rows[i];
        SCOPED_TRACE(row.Name);
        // The search goes through the whole tree below the form, so a control is found at whatever
        // depth it sits. The parent check further down is what pins the nesting.
        QWidget* w = Form->findChild<QWidget*>(QLatin1String(row.Name));
        ASSERT_NE(w, nullptr);
        // Accepts the named class or one derived from it: a row saying QFrame would also accept a
        // QLabel. Name the most derived class where the difference matters, as the HexIdEdit and
        // LinkLabel rows do.
        EXPECT_TRUE(w->inherits(row.Kind)) << w->metaObject()->className();
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(row.Parent));
        // Positions add up through the parents: edtNetID at 80,8 in p2, which is at 8,18 in
        // GroupBox1, which is at 16,208, stands at 104,234 in the window.
        EXPECT_EQ(w->pos(), QPoint(row.X, row.Y));
        if (row.W != AUTO) {
            EXPECT_EQ(w->size(), QSize(row.W, row.H));
        }
        if (row.Text) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(row.Text));
        }
        // Labels without text, such as one that shows a picture, have nothing to measure. A
        // wrapping label must still hold its whole text on one line by width, but its height is
        // not compared.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            // Nothing of a label's text is cut off, whatever font stands in for the named one.
            const QFontMetrics metrics(label->font());
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
            if (!label->wordWrap()) {
                EXPECT_LE(metrics.height(), label->height());
            }
        }
    }
}

}  // namespace

TEST_F(WindowTest, MainFormHasEveryControlInItsPlace) {
    CheckControls(Window.get(), MAIN_FORM, std::size(MAIN_FORM));
    EXPECT_TRUE(Get<QLineEdit>("edtModel")->isReadOnly());
    EXPECT_TRUE(Get<QLineEdit>("edtVer")->isReadOnly());
    EXPECT_TRUE(Get<QLineEdit>("edtFrequency")->isReadOnly());
    EXPECT_FALSE(Get<QLineEdit>("edtNetID")->isReadOnly());
    EXPECT_TRUE(Get<QCheckBox>("cbAutoAdd")->isChecked());
    // The check box's caption stands left of the box.
    EXPECT_EQ(Get("cbAutoAdd")->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(Get("Label14")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Get("Label23")->cursor().shape(), Qt::PointingHandCursor);
    // The maker's data fills the header labels.
    EXPECT_EQ(Get<QLabel>("Label15")->text(), MakerNameChinese);
    EXPECT_EQ(Get<QLabel>("Label16")->text(), MakerNameEnglish);
    EXPECT_EQ(Get<QLabel>("Label21")->text(), "TEL:" + MakerTelephone);
    // The logo fills its box.
    auto* logo = Get<QLabel>("Image1");
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->pixmap().size(), QSize(180, 60));
    EXPECT_TRUE(logo->hasScaledContents());
}

TEST_F(WindowTest, WindowIsFixedCentredAndTitled) {
    EXPECT_EQ(Window->windowTitle(), "Pelliwend");
    EXPECT_EQ(Window->size(), QSize(615, 674));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(Window->minimumSize(), QSize(615, 674));
    EXPECT_EQ(Window->maximumSize(), QSize(615, 674));
    const Qt::WindowFlags flags = Window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Adds the sideways and the vertical distance between the two centres, so 10 across and 25
    // down counts as 35 and passes. geometry() leaves out the window frame, so a title bar alone
    // can move this centre off the middle of the work area.
    const QPoint offset =
        Window->geometry().center() - Window->screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 40) << offset.x() << "," << offset.y();
    // The program's icon, in the sizes it comes in, on the window and on its dialogs: the very
    // pictures of the package's icon files.
    const QIcon icon = Window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{48, 48}, {128, 128}}));
    for (const int side : {48, 128}) {
        SCOPED_TRACE(side);
        // Both pictures are brought to the same pixel format before they are compared, as images
        // stored in different formats count as unequal even when they look the same.
        const QImage expected =
            QImage(QStringLiteral(PELLIWEND_ICONS_DIR "/pelliwend-%1.png").arg(side))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A file that cannot be read gives a null image, which must stop the test here instead of
        // being taken for the expected picture.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(icon.pixmap(side).toImage().convertToFormat(expected.format()), expected);
    }
    // 24 is not among the sizes the icon comes in, so this asks for a scaled-down picture.
    EXPECT_EQ(icon.pixmap(24).size(), QSize(24, 24));
    // Equal cache keys show that the dialog uses the application's own icon, not a second one that
    // merely looks alike.
    EXPECT_EQ(TfrmMsg(Window.get()).windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

TEST_F(WindowTest, ListsHoldTheirItemsAndDesignSelection) {
    struct ListRow {
        const char* Name;
        QStringList Items;
    };
    const QStringList rates{"1200",  "2400",  "4800",  "9600",  "14400",
                            "19200", "38400", "57600", "76800", "115200"};
    QStringList ports, channels;
    // The prefix changes case at 20: entry 19 is "COM19" and entry 20 is "Com20". The comparison
    // is case sensitive, so both spellings have to match.
    for (int i = 1; i <= 30; ++i) ports << (i < 20 ? "COM" : "Com") + QString::number(i);
    // Channels are padded to two digits: 1 becomes "01", 40 stays "40".
    for (int i = 1; i <= 40; ++i) channels << QString::asprintf("%02d", i);
    const ListRow rows[] = {
        {"cbxComm", ports},
        {"cbxBaudRate", rates},
        {"cbxParity", {"None", "Odd", "Even"}},
        {"cbxDataBit", {"7", "8", "9"}},
        {"cbxStop", {"1", "2"}},
        {"cbxBand", {"433", "470", "868", "915"}},
        {"cbxChannel", channels},
        {"cbxDataRate", rates},
        {"cbxPower", {"0", "1", "2", "3", "4", "5", "6", "7"}},
    };
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.Name);
        auto* list = Get<QComboBox>(row.Name);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isEditable());
        QStringList items;
        // Items are gathered by index, so a wrong order fails just as a missing or extra item
        // does.
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        EXPECT_EQ(items, row.Items);
    }
    EXPECT_EQ(Get<QComboBox>("cbxComm")->itemText(18), "COM19");
    EXPECT_EQ(Get<QComboBox>("cbxComm")->itemText(19), "Com20");
}

TEST_F(WindowTest, ColoursFontsAndLamp) {
    const QColor sky(0xA6, 0xCA, 0xF0), blue(0x00, 0x80, 0xFF);
    const std::pair<const char*, QColor> panels[] = {
        {"p1", sky}, {"p2", sky}, {"p3", sky}, {"p4", sky}, {"Panel2", blue}, {"Panel6", blue}};
    for (const auto& [name, colour] : panels) {
        SCOPED_TRACE(name);
        QWidget* panel = Get(name);
        // A child widget paints its palette's Window colour only with this switched on; without it
        // the colour checked next would be set but not seen.
        EXPECT_TRUE(panel->autoFillBackground());
        EXPECT_EQ(panel->palette().color(QPalette::Window), colour);
        EXPECT_EQ(Get<QFrame>(name)->frameShape(), QFrame::NoFrame);
    }
    const std::pair<const char*, QColor> texts[] = {{"Label21", QColor(0x00, 0x80, 0x00)},
                                                    {"Label14", QColor(0x00, 0x80, 0x00)},
                                                    {"Label22", QColor(0x80, 0x80, 0x00)},
                                                    {"Label23", QColor(0x00, 0x00, 0x80)}};
    for (const auto& [name, colour] : texts)
        EXPECT_EQ(Get(name)->palette().color(QPalette::WindowText), colour) << name;
    EXPECT_EQ(Get("cbxComm")->palette().color(QPalette::Button), QColor(Qt::yellow));

    struct FontRow {
        const char* Name;
        const char* Family;
        bool Bold, Underline;
    };
    const FontRow fonts[] = {
        {"Label15", "楷体_GB2312", true, false},      {"Label16", "MS Serif", false, false},
        {"Label21", "新宋体", true, false},           {"Label14", "MS Serif", false, true},
        {"Label22", "新宋体", true, false},           {"Label23", "新宋体", true, true},
        {"Label1", "MS Sans Serif", true, false},     {"edtModel", "MS Sans Serif", false, false},
        {"GroupBox1", "MS Sans Serif", true, false},  {"cbAutoAdd", "MS Sans Serif", true, false},
        {"edtNetID", "MS Sans Serif", false, false},  {"cbxBand", "MS Sans Serif", false, false},
        {"lblStatus", "MS Sans Serif", false, false},
    };
    for (const FontRow& row : fonts) {
        SCOPED_TRACE(row.Name);
        const QFont font = Get(row.Name)->font();
        // font() gives back the family that was asked for, even where the system lacks it and
        // draws with another. The checks further down use QFontMetrics and QFontInfo because those
        // describe the font really drawn with.
        EXPECT_EQ(font.family(), QString::fromUtf8(row.Family));
        EXPECT_EQ(font.bold(), row.Bold);
        EXPECT_EQ(font.underline(), row.Underline);
    }
    // The Chinese labels are drawn by a font that has the characters.
    for (const char* name : {"Label15", "Label22"}) {
        auto* label = Get<QLabel>(name);
        const QFontMetrics metrics(label->font());
        for (const QChar c : label->text()) EXPECT_TRUE(metrics.inFont(c)) << name;
    }
    // Bigger named heights give bigger fonts.
    EXPECT_GT(QFontInfo(Get("Label15")->font()).pixelSize(),
              QFontInfo(Get("Label22")->font()).pixelSize());
    EXPECT_GT(QFontInfo(Get("Label16")->font()).pixelSize(),
              QFontInfo(Get("Label1")->font()).pixelSize());

    auto* lamp = Get<TShape>("shpLight");
    EXPECT_EQ(lamp->BrushColor(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(lamp->PenColor(), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(lamp->PenWidth(), 0);
    auto* rim = Get<TShape>("Shape1");
    EXPECT_EQ(rim->BrushColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(rim->PenColor(), QColor(0xC0, 0xC0, 0xC0));
    // The lamp is a circle that lies within its rim.
    const QRect lampCircle = lamp->CircleRect().translated(lamp->pos());
    // Each circle is in its own widget's coordinates. Both widgets are children of Panel2, so
    // adding their positions makes the two circles comparable.
    const QRect rimCircle = rim->CircleRect().translated(rim->pos());
    EXPECT_EQ(lampCircle.width(), lampCircle.height());
    // The rim is let out by one pixel on each side, so a lamp circle that reaches one pixel past
    // it still passes.
    EXPECT_TRUE(rimCircle.adjusted(-1, -1, 1, 1).contains(lampCircle));
}

TEST_F(WindowTest, TabOrderFollowsTheGroups) {
    const QStringList expected{
        "edtModel",   "edtVer",       "cbxComm",     "btnOpen",    "edtNetID", "edtNodeID",
        "cbAutoAdd",  "cbxBaudRate",  "cbxParity",   "cbxDataBit", "cbxStop",  "cbxBand",
        "cbxChannel", "edtFrequency", "cbxDataRate", "cbxPower",   "btnSet",   "btnRead",
        "btnDefault", "btnHelp",      "Label14",     "Label23"};
    QStringList chain;
    QWidget* w = Get("edtModel");
    // The focus chain is a ring, so the walk ends on coming back to edtModel. It also passes
    // panels, plain labels and inner widgets, which the name filter drops. Following the chain
    // instead of pressing Tab works although several panels start disabled, since Tab would skip
    // their fields.
    do {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != Get("edtModel"));
    EXPECT_EQ(chain, expected);
}

TEST_F(WindowTest, InitialState) {
    EXPECT_EQ(Get<QLineEdit>("edtModel")->text(), "");
    EXPECT_EQ(Get<QLineEdit>("edtVer")->text(), "");
    // Disabling a panel disables its children too, so the fields inside need no entries of their
    // own.
    for (const char* name : {"p1", "p2", "p3", "p4", "btnSet", "btnRead", "btnDefault"})
        EXPECT_FALSE(Get(name)->isEnabled()) << name;
    // The group boxes stay enabled although the panels inside them do not.
    for (const char* name : {"cbxComm", "btnOpen", "btnHelp", "GroupBox1", "GroupBox2", "GroupBox3",
                             "Panel6", "Label14", "Label23"})
        EXPECT_TRUE(Get(name)->isEnabled()) << name;
    EXPECT_EQ(Get<QLabel>("lblStatus")->text(), "Device Not Found !");
    EXPECT_EQ(Get<TShape>("shpLight")->BrushColor(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(Get<QComboBox>("cbxComm")->currentText(), "COM1");
    EXPECT_EQ(Get<QPushButton>("btnOpen")->text(), "OPEN");
    EXPECT_EQ(Collected(), DefaultBlock());
    EXPECT_EQ(Frequency(), "433.92 MHz");

    auto* timer = Window->findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    // In milliseconds, so two seconds. The timer exists with its interval set but must not be
    // running yet.
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_FALSE(timer->isActive());
}

TEST(WindowPortList, ToolTipNamesTheDeviceOfTheSelectedEntry) {
    TempPorts ports;
    // The link has to exist before the window is built, and ports is declared first so that it
    // outlives the window.
    ports.Link(3, "/dev/null");
    TfrmMain window;
    window.show();
    auto* list = Control<QComboBox>(&window, "cbxComm");
    EXPECT_EQ(list->toolTip(), "/dev/ttyUSB0");
    // Indexes count from 0: 2 selects COM3, which is linked, and 24 below selects Com25, which has
    // no link yet.
    list->setCurrentIndex(2);
    EXPECT_EQ(list->toolTip(), QString("/dev/null (%1/COM3)").arg(ports.PortsDir()));
    list->setCurrentIndex(24);
    EXPECT_EQ(list->toolTip(), "/dev/ttyS4");
    // A link made while the entry is selected shows when the tooltip is next asked for.
    ports.Link(25, "/dev/zero");
    // Sent straight to the list, the event is handled before sendEvent returns, so there is no
    // hover delay to wait for. The selection does not change here, so this request is what has to
    // renew the text.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(list, &help);
    EXPECT_TRUE(list->toolTip().startsWith("/dev/zero")) << qPrintable(list->toolTip());
}

TEST(MessageDialog, HasItsControlsInPlace) {
    TfrmMsg dialog;
    EXPECT_EQ(dialog.size(), QSize(362, 142));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    CheckControls(&dialog, MSG_FORM, std::size(MSG_FORM));
    QLabel* message = dialog.lblMsg();
    EXPECT_EQ(message->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(message->wordWrap());
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(message->font().family(), "Tahoma");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
}

// On a work area too small for the window (a scale of 2 on a 1080-line screen, a small screen),
// the window fits the work area and keeps its layout whole inside a scrolling area, every control
// where it was on the page and brought into view as Tab reaches it; where it fits, nothing moves.
TEST_F(WindowTest, TooSmallAWorkAreaScrollsTheLayoutInsideIt) {
    QWidget* status = Get("Panel6");
    // Taken before the first FitInto, as the place to compare with after the layout has moved into
    // the scrolling area.
    const QRect designed = status->geometry();
    Window->FitInto(QRect(0, 0, 1920, 1040));
    EXPECT_EQ(Window->size(), QSize(615, 674)) << "a work area that fits changes nothing";
    EXPECT_EQ(status->parentWidget(), Window.get());

    // The first area is wide enough but too low for 615 by 674; the second is too small both ways.
    // The second call meets a window that already scrolls, so this also covers fitting it again.
    for (const QSize area : {QSize(960, 520), QSize(500, 400)}) {
        SCOPED_TRACE(area.width());
        Window->FitInto(QRect(QPoint(0, 0), area));
        EXPECT_LE(Window->height(), area.height());
        EXPECT_LE(Window->width(), area.width());
        auto* scroll = Window->findChild<QScrollArea*>(QStringLiteral("formScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget()->size(), QSize(615, 674)) << "the page keeps its size";
        EXPECT_EQ(status->geometry(), designed) << "each control keeps its place on the page";
    }
    // Scrolled to the bottom, the control Tab gives the focus to is brought into view.
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    auto* scroll = Window->findChild<QScrollArea*>(QStringLiteral("formScroll"));
    // At most 400 of the page's 674 pixels show at this point, so the bottom position hides at
    // least the top 274, and Label14 at 99 to 120 with them.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QWidget* help = Get("btnHelp");
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Tab);  // on to the web address at the top
    QWidget* top = Get("Label14");
    ASSERT_EQ(QApplication::focusWidget(), top);
    const QRect seen(scroll->viewport()->mapTo(Window.get(), QPoint(0, 0)),
                     scroll->viewport()->size());
    // Both rectangles are in window coordinates. Label14 reaches from 456 to 581 across, beyond a
    // view at most 500 wide, so the area must have scrolled sideways as well as up to show it
    // whole.
    const QRect at(top->mapTo(Window.get(), QPoint(0, 0)), top->size());
    EXPECT_TRUE(seen.contains(at))
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height() << " vs "
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " window "
        << Window->width() << "x" << Window->height();
}
