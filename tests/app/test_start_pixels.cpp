// What the two windows show, pixel for pixel, against pictures of them kept in the source tree
// (tests/app/pixels): the configuration window at start, after OPEN, with its message dialog and
// with the keyboard focus on its web links, the bench window at start, with a message and after a
// run. Whatever the start leaves for later (fonts, dialogs, hidden parts, the links' text
// documents) must come out looking the same. Parts whose text differs from run
// to run (temporary paths, pseudo-terminal names) are painted over in both pictures alike.
//
// PELLIWEND_WRITE_PIXELS=1 writes the pictures anew instead of comparing. A picture that differs
// is saved beside the test with the differing pixels marked.
//
// Built twice, as each program starts: PIXELS_OF_WINDOW with the configuration window's own fonts
// (the program's TApplication), PIXELS_OF_BENCH with the system's, as the bench starts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ModalCloser.h"
#include "SimProcess.h"
#ifdef PIXELS_OF_WINDOW
#include "TApplication.h"
#include "UMainForm.h"
#endif
#ifdef PIXELS_OF_BENCH
#include "BenchWindow.h"
#include "RunPanel.h"
#include "StationTile.h"
#include "TileGrid.h"
#endif

namespace {

bool Writing() { return qEnvironmentVariableIntValue("PELLIWEND_WRITE_PIXELS") == 1; }

// The kept pictures are taken offscreen; $PELLIWEND_PIXELS_DIR names a folder of pictures taken
// elsewhere (on an X display, say) instead.
QString ReferencePath(const QString& Name) {
    const QString dir = qEnvironmentVariableIsEmpty("PELLIWEND_PIXELS_DIR")
                            ? QStringLiteral(PELLIWEND_PIXELS_DIR)
                            : qEnvironmentVariable("PELLIWEND_PIXELS_DIR");
    return QStringLiteral("%1/%2.png").arg(dir, Name);
}

// The picture of Widget as it paints, with the rectangles of Hidden painted over. Taken once the
// line edits' clear buttons have faded in or out.
QImage Picture(QWidget* Widget, const QList<QWidget*>& Hidden = {}) {
    constexpr int FADE_MS = 400;
    QTest::qWait(FADE_MS);
    QImage image = Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    for (QWidget* part : Hidden)
        painter.fillRect(QRect(part->mapTo(Widget, QPoint(0, 0)), part->size()), Qt::magenta);
    return image;
}

// Compares Shown with the kept picture Name; on a difference both are saved with a third that
// marks the differing pixels.
void ExpectLooksAsBefore(const QImage& Shown, const QString& Name) {
    if (Writing()) {
        ASSERT_TRUE(Shown.save(ReferencePath(Name))) << ReferencePath(Name).toStdString();
        return;
    }
    QImage kept(ReferencePath(Name));
    ASSERT_FALSE(kept.isNull()) << "no picture " << ReferencePath(Name).toStdString();
    kept = kept.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    QRect where;
    QImage marked = kept;
    if (kept.size() == Shown.size()) {
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                if (kept.pixel(x, y) != Shown.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                    marked.setPixel(x, y, qRgb(255, 0, 0));
                }
    }
    if (kept.size() == Shown.size() && differing == 0) return;
    const QString saved = QDir::current().absoluteFilePath(QStringLiteral("pixels-") + Name);
    Shown.save(saved + QStringLiteral("-shown.png"));
    kept.save(saved + QStringLiteral("-kept.png"));
    marked.save(saved + QStringLiteral("-marked.png"));
    ADD_FAILURE() << Name.toStdString() << ": " << Shown.width() << "x" << Shown.height()
                  << " shown, " << kept.width() << "x" << kept.height() << " kept, " << differing
                  << " pixels differ within " << where.width() << "x" << where.height() << "+"
                  << where.x() << "+" << where.y() << "; see " << saved.toStdString() << "-*.png";
}

template <class T = QWidget>
T* Find(QWidget* Root, const char* Name) {
    T* found = Root->findChild<T*>(QLatin1String(Name));
    EXPECT_NE(found, nullptr) << "no " << Name;
    return found;
}

}  // namespace

#ifdef PIXELS_OF_WINDOW
TEST(StartPixels, ConfigurationWindowAtStartAfterOpenAndWithItsMessage) {
    TempPorts ports;
    SimProcess module({"--no-pace", "--model", "PW868", "--module-version", "2.1"});
    ASSERT_TRUE(module.Started());
    ports.Link(4, module.Device());

    TfrmMain window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ExpectLooksAsBefore(Picture(&window), QStringLiteral("window-start"));

    Find<QComboBox>(&window, "cbxComm")->setCurrentIndex(3);
    QTest::mouseClick(Find<QAbstractButton>(&window, "btnOpen"), Qt::LeftButton);
    ASSERT_EQ(Find<QLabel>(&window, "lblStatus")->text(), "Device Found!");
    // The presence check would only repaint the same.
    Find<QTimer>(&window, "Timer1")->stop();
    ExpectLooksAsBefore(Picture(&window), QStringLiteral("window-open"));

    ModalCloser closer;
    closer.SetInspector([](QWidget* Dialog) {
        ExpectLooksAsBefore(Picture(Dialog), QStringLiteral("window-message"));
    });
    QTest::mouseClick(Find<QAbstractButton>(&window, "btnSet"), Qt::LeftButton);
    ASSERT_EQ(closer.Count(), 1);
    EXPECT_EQ(closer.Seen().first().Text, "Successfully set!");
}

// A web link draws its text through a text document once it has had the focus, and without one
// before: both ways look the same, the focus frame around the text included.
TEST(StartPixels, WebLinksReachedByTab) {
    TfrmMain window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Find<QWidget>(&window, "btnHelp")->setFocus(Qt::TabFocusReason);
    for (const char* link : {"Label14", "Label23"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Find<QWidget>(&window, link));
        ExpectLooksAsBefore(Picture(&window), QStringLiteral("window-focus-%1").arg(link));
    }
    // On to the next control: the link that had the focus keeps its document, without the frame.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ExpectLooksAsBefore(Picture(&window), QStringLiteral("window-focus-left"));
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv, TApplication::TFonts::FormFaces);
    return RUN_ALL_TESTS();
}
#endif

#ifdef PIXELS_OF_BENCH
namespace {

const QByteArray PROFILE = R"({"format_version": 1, "net_id": "0A1B2C3D", "channel": 7})";

QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text) {
    QFile file(Dir.filePath(Name));
    if (!file.open(QIODevice::WriteOnly) || file.write(Text) != Text.size())
        ADD_FAILURE() << "cannot write " << Name.toStdString();
    return file.fileName();
}

}  // namespace

TEST(StartPixels, BenchWindowAtStartWithAMessageAndAfterARun) {
    TempPorts ports;
    QTemporaryDir dir;
    SimProcess module({"--link", "COM6", "--no-pace", "--model", "A1"});
    ASSERT_TRUE(module.Started());

    TBenchWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ExpectLooksAsBefore(Picture(&window), QStringLiteral("bench-start"));

    auto* profile = Find<QLineEdit>(&window, "profile");
    auto* log = Find<QLineEdit>(&window, "log");
    Find<QLineEdit>(&window, "ports")->setText(QStringLiteral("COM6"));
    // Named from the current folder, so that the message that names it reads the same each time.
    WriteFile(dir, QStringLiteral("wrong.json"), R"({"format_version": 1,)");
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    profile->setText(QStringLiteral("wrong.json"));
    Find<QLineEdit>(&window, "nodeId")->setText(QStringLiteral("0010"));
    QTest::mouseClick(window.Panel()->StartButton(), Qt::LeftButton);
    ASSERT_FALSE(window.Running());
    QDir::setCurrent(current);
    ASSERT_TRUE(Find<QLabel>(&window, "message")->isVisible());
    ExpectLooksAsBefore(Picture(&window), QStringLiteral("bench-message"));

    QSignalSpy finished(&window, &TBenchWindow::RunFinished);
    window.StartWith({"pelliwend-bench", "--port", "COM6", "--from",
                      WriteFile(dir, QStringLiteral("profile.json"), PROFILE), "--node-id", "0010",
                      "--count", "1", "--log", dir.filePath(QStringLiteral("run.csv"))});
    ASSERT_TRUE(window.Running());
    ASSERT_TRUE(finished.wait(30000)) << "the run did not end";
    ASSERT_EQ(window.Tiles()->Count(), 1);
    QList<QWidget*> varying{profile, log};
    // The tile's second line names the port's link in the temporary ports folder.
    const QList<QLabel*> lines = window.Tiles()->Tile(0)->findChildren<QLabel*>();
    for (QLabel* line : lines)
        if (line->text().contains(ports.PortsDir())) varying << line;
    ASSERT_EQ(varying.size(), 3) << "the tile names its port's link";
    ExpectLooksAsBefore(Picture(&window, varying), QStringLiteral("bench-run"));
}
#endif
