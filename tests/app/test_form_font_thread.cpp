// The thread that makes the configuration window's font configuration while the application
// object is made leaves Qt's main thread to the program's own. Qt takes the first thread that asks
// for its thread data as its main thread; had the worker asked first, and still been at work when
// the application object was made, that object would be "not created in the main() thread" (and
// the main thread's data never freed). A program of its own: this holds only where nothing has
// used Qt before.
#include <QtCore/private/qcoreapplication_p.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QThread>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"
#include "FormFontConfig.h"

namespace {

QStringList Messages;

void Keep(QtMsgType, const QMessageLogContext&, const QString& Message) { Messages << Message; }

}  // namespace

TEST(FormFontConfig, ItsCallerIsQtsMainThreadBeforeItsThreadRuns) {
    for (const char* Own : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        if (!qEnvironmentVariableIsEmpty(Own)) GTEST_SKIP() << Own << " names a configuration";
    qInstallMessageHandler(Keep);

    PrepareFormFontConfig(FormFaces(QString::fromUtf8(EmbeddedCjkFontFamily())));
    // Read before this thread asks for its thread data itself, which would make it the main one.
    QThread* const Main = QCoreApplicationPrivate::theMainThread.loadAcquire();
    EXPECT_EQ(Main, QThread::currentThread()) << "the configuration's thread may ask first";

    int Argc = 1;
    char Name[] = "test_form_font_thread";
    char* Argv[] = {Name, nullptr};
    QApplication App(Argc, Argv);
    UseFormFontConfig();
    qInstallMessageHandler(nullptr);
    EXPECT_FALSE(Messages.join(QLatin1Char('\n')).contains(QLatin1String("main() thread")))
        << Messages.join(QLatin1Char('\n')).toStdString();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return RUN_ALL_TESTS();
}
