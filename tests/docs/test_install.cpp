// The installed tree, made with `cmake --install` into a temporary prefix: the program is started
// through bin/ and finds its manual beside its real file, the simulator, the desktop entry and the
// icons are where desktops look for them, and the installed program starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

namespace {

const QString CMake = QStringLiteral(PELLIWEND_CMAKE);
const QString BuildDir = QStringLiteral(PELLIWEND_BUILD_DIR);
const QString ManualPdf = QStringLiteral(PELLIWEND_MANUAL_PDF);

QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// One installation for the whole suite: installing takes a moment and the tests only look.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Prefix = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Prefix->isValid());
        QProcess Install;
        Install.setProcessChannelMode(QProcess::MergedChannels);
        Install.start(CMake, {QStringLiteral("--install"), BuildDir, QStringLiteral("--prefix"),
                              Prefix->path()});
        ASSERT_TRUE(Install.waitForFinished(120000));
        Log = QString::fromLocal8Bit(Install.readAll());
        Installed = Install.exitStatus() == QProcess::NormalExit && Install.exitCode() == 0;
    }
    static void TearDownTestSuite() { Prefix.reset(); }

    void SetUp() override { ASSERT_TRUE(Installed) << Log.toStdString(); }

    static QString At(const QString& Relative) { return QDir(Prefix->path()).filePath(Relative); }

    static inline std::unique_ptr<QTemporaryDir> Prefix;
    static inline QString Log;
    static inline bool Installed = false;
};

}  // namespace

TEST_F(InstalledTree, ProgramInBinLeadsToTheFolderThatHoldsTheManual) {
    const QFileInfo Link(At(QStringLiteral("bin/pelliwend")));
    ASSERT_TRUE(Link.isSymLink()) << "bin/pelliwend should be a link";
    EXPECT_TRUE(QFileInfo(Link.symLinkTarget()).exists());
    const std::filesystem::path Target =
        std::filesystem::read_symlink(QFile::encodeName(Link.filePath()).toStdString());
    EXPECT_TRUE(Target.is_relative())
        << Target << ": a relative link keeps working when the tree is moved or packaged";

    // The running program knows itself by its real file, so HELP looks beside that.
    const QString Program = Link.canonicalFilePath();
    EXPECT_TRUE(QFileInfo(Program).isExecutable());
    const QString Manual = Program + QStringLiteral(".pdf");
    ASSERT_TRUE(QFileInfo::exists(Manual)) << Manual.toStdString();
    EXPECT_EQ(ReadAll(Manual), ReadAll(ManualPdf));
}

TEST_F(InstalledTree, ManualIsAlsoListedWithThePackageDocumentation) {
    const QFileInfo Doc(At(QStringLiteral("share/doc/pelliwend/pelliwend.pdf")));
    ASSERT_TRUE(Doc.exists());
    EXPECT_EQ(ReadAll(Doc.canonicalFilePath()), ReadAll(ManualPdf));
}

TEST_F(InstalledTree, SimulatorIsInstalledBesideTheProgramLink) {
    const QFileInfo Sim(At(QStringLiteral("bin/pelliwend-sim")));
    ASSERT_TRUE(Sim.isFile());
    EXPECT_TRUE(Sim.isExecutable());
}

TEST_F(InstalledTree, DesktopEntryStartsTheProgramWithItsIcon) {
    const QString Entry =
        QString::fromUtf8(ReadAll(At(QStringLiteral("share/applications/pelliwend.desktop"))));
    ASSERT_FALSE(Entry.isEmpty());
    const QStringList Lines = Entry.split(QLatin1Char('\n'));
    EXPECT_EQ(Lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const char* Expected : {"Type=Application", "Name=Pelliwend", "Exec=pelliwend",
                                 "Icon=pelliwend", "Terminal=false"}) {
        EXPECT_TRUE(Lines.contains(QString::fromLatin1(Expected))) << "missing: " << Expected;
    }
}

TEST_F(InstalledTree, IconsHaveTheSizesOfTheirFolders) {
    EXPECT_TRUE(
        QFileInfo::exists(At(QStringLiteral("share/icons/hicolor/scalable/apps/pelliwend.svg"))));
    for (int Size : {48, 128, 256}) {
        const QString Path =
            At(QStringLiteral("share/icons/hicolor/%1x%1/apps/pelliwend.png").arg(Size));
        const QImage Icon(Path);
        ASSERT_FALSE(Icon.isNull()) << Path.toStdString();
        EXPECT_EQ(Icon.size(), QSize(Size, Size)) << Path.toStdString();
    }
}

TEST_F(InstalledTree, InstalledProgramStarts) {
    QProcess Program;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Program.setProcessEnvironment(Environment);
    Program.setProcessChannelMode(QProcess::MergedChannels);
    Program.start(At(QStringLiteral("bin/pelliwend")), {});
    ASSERT_TRUE(Program.waitForStarted(30000));
    // Still running after a while: the libraries were found and the window came up.
    const bool Ended = Program.waitForFinished(2500);
    EXPECT_FALSE(Ended) << "ended with " << Program.exitCode() << ": "
                        << Program.readAll().toStdString();
    Program.kill();
    Program.waitForFinished(30000);
}
