// The installed tree, made with `cmake --install` into a temporary prefix: the program is started
// through bin/ and finds its manual beside its real file, the simulator, the bench, the desktop
// entries and the icons are where desktops look for them, each program has its manual page, the
// licences and the changelog are with the documentation, and the installed program starts.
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

// Checks an installation as a user's system would see it. The fixture runs the install step once
// into a temporary folder, keeps its output and verdict in static members, and stops each test
// early when that step failed. The tests then build paths under that folder with At and read files
// through ReadAll or Gunzipped, both of which turn a failure into an empty array. The tests change
// nothing in the shared tree, so their order does not matter.
const QString CMake = QStringLiteral(PELLIWEND_CMAKE);
const QString BuildDir = QStringLiteral(PELLIWEND_BUILD_DIR);
const QString ManualPdf = QStringLiteral(PELLIWEND_MANUAL_PDF);
const QString ManPageSources = QStringLiteral(PELLIWEND_MAN_SOURCES);

QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The text of a gzip file, or an empty array when it is none.
QByteArray Gunzipped(const QString& Path) {
    // The two bytes are the gzip signature. Checking them first means that an uncompressed or
    // unreadable file gives an empty result without starting a process.
    if (!ReadAll(Path).startsWith("\x1f\x8b")) return {};
    QProcess Gzip;
    Gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), Path});
    // A gzip that cannot be started also ends up here, since waitForFinished then returns false.
    if (!Gzip.waitForFinished(30000) || Gzip.exitCode() != 0) return {};
    return Gzip.readAllStandardOutput();
}

// One installation for the whole suite: installing takes a moment and the tests only look.
class InstalledTree : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the suite. If an ASSERT leaves it early,
    // Installed stays false and SetUp then fails each test.
    static void SetUpTestSuite() {
        Prefix = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Prefix->isValid());
        QProcess Install;
        // Errors and normal output go into one stream, so that Log holds them in the order they
        // were written.
        Install.setProcessChannelMode(QProcess::MergedChannels);
        Install.start(CMake, {QStringLiteral("--install"), BuildDir, QStringLiteral("--prefix"),
                              Prefix->path()});
        ASSERT_TRUE(Install.waitForFinished(120000));
        Log = QString::fromLocal8Bit(Install.readAll());
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        Installed = Install.exitStatus() == QProcess::NormalExit && Install.exitCode() == 0;
    }
    // Destroying the QTemporaryDir deletes the installed tree. Without the reset this would wait
    // for the destruction of static objects at program exit.
    static void TearDownTestSuite() { Prefix.reset(); }

    // A fatal failure in SetUp keeps the test body from running, so a broken installation is
    // reported with its log and not as a row of missing files.
    void SetUp() override { ASSERT_TRUE(Installed) << Log.toStdString(); }

    static QString At(const QString& Relative) { return QDir(Prefix->path()).filePath(Relative); }

    // These are static because googletest makes a new fixture object for each test, while the
    // installation has to outlive them all.
    static inline std::unique_ptr<QTemporaryDir> Prefix;
    static inline QString Log;
    static inline bool Installed = false;
};

}  // namespace

TEST_F(InstalledTree, ProgramInBinLeadsToTheFolderThatHoldsTheManual) {
    const QFileInfo Link(At(QStringLiteral("bin/pelliwend")));
    ASSERT_TRUE(Link.isSymLink()) << "bin/pelliwend should be a link";
    EXPECT_TRUE(QFileInfo(Link.symLinkTarget()).exists());
    // symLinkTarget gives an absolute path even for a relative link, so the text stored in the
    // link is read with the standard library.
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
    // The path is resolved before reading, so a copy and a link to the manual both pass as long as
    // the bytes agree.
    EXPECT_EQ(ReadAll(Doc.canonicalFilePath()), ReadAll(ManualPdf));
}

TEST_F(InstalledTree, SimulatorIsInstalledBesideTheProgramLink) {
    const QFileInfo Sim(At(QStringLiteral("bin/pelliwend-sim")));
    ASSERT_TRUE(Sim.isFile());
    EXPECT_TRUE(Sim.isExecutable());
}

TEST_F(InstalledTree, CommandLineCompanionAndBenchAreInstalledAndRun) {
    for (const QString& Name :
         {QStringLiteral("pelliwend-cli"), QStringLiteral("pelliwend-bench")}) {
        SCOPED_TRACE(Name.toStdString());
        QProcess Program;
        Program.setProcessChannelMode(QProcess::MergedChannels);
        Program.start(At(QStringLiteral("bin/") + Name), {QStringLiteral("--version")});
        ASSERT_TRUE(Program.waitForFinished(30000)) << "it did not run";
        EXPECT_EQ(Program.exitCode(), 0);
        // The whole output is compared, with stderr merged in, so one extra warning line fails the
        // test as surely as a wrong version.
        EXPECT_EQ(QString::fromUtf8(Program.readAll()),
                  QStringLiteral("%1 %2\n").arg(Name, QStringLiteral(PELLIWEND_VERSION)));
    }
}

TEST_F(InstalledTree, DesktopEntriesStartTheWindowsWithTheirIcon) {
    struct TEntry {
        const char* File;
        const char* Name;
        const char* Exec;
    };
    for (const TEntry& Expected :
         {TEntry{"pelliwend.desktop", "Pelliwend", "pelliwend"},
          TEntry{"pelliwend-bench.desktop", "Pelliwend Bench", "pelliwend-bench"}}) {
        SCOPED_TRACE(Expected.File);
        const QString Entry = QString::fromUtf8(
            ReadAll(At(QStringLiteral("share/applications/%1").arg(Expected.File))));
        ASSERT_FALSE(Entry.isEmpty());
        // Splitting makes the checks below compare whole lines: "Name=Pelliwend" is not satisfied
        // by "Name=Pelliwend Bench", as a search in the full text would be.
        const QStringList Lines = Entry.split(QLatin1Char('\n'));
        EXPECT_EQ(Lines.value(0), QStringLiteral("[Desktop Entry]"));
        for (const QString& Line :
             {QStringLiteral("Type=Application"), QStringLiteral("Name=%1").arg(Expected.Name),
              QStringLiteral("Exec=%1").arg(Expected.Exec), QStringLiteral("Icon=pelliwend"),
              QStringLiteral("Terminal=false")}) {
            EXPECT_TRUE(Lines.contains(Line)) << "missing: " << Line.toStdString();
        }
        EXPECT_TRUE(QFileInfo(At(QStringLiteral("bin/%1").arg(Expected.Exec))).isExecutable());
    }
}

TEST_F(InstalledTree, IconsHaveTheSizesOfTheirFolders) {
    EXPECT_TRUE(
        QFileInfo::exists(At(QStringLiteral("share/icons/hicolor/scalable/apps/pelliwend.svg"))));
    for (int Size : {48, 128, 256}) {
        // arg replaces both marks %1 at once, so 48 gives the folder 48x48.
        const QString Path =
            At(QStringLiteral("share/icons/hicolor/%1x%1/apps/pelliwend.png").arg(Size));
        const QImage Icon(Path);
        // The image is null when the file is missing and also when it cannot be decoded.
        ASSERT_FALSE(Icon.isNull()) << Path.toStdString();
        EXPECT_EQ(Icon.size(), QSize(Size, Size)) << Path.toStdString();
    }
}

TEST_F(InstalledTree, EveryProgramAndEveryPageOfTheSourceHasItsManualPage) {
    // Links to files are listed too, which brings in bin/pelliwend; the next line makes sure of
    // it.
    QStringList Names = QDir(At(QStringLiteral("bin"))).entryList(QDir::Files);
    ASSERT_TRUE(Names.contains(QStringLiteral("pelliwend"))) << Names.join(' ').toStdString();
    for (const QString& Page : QDir(ManPageSources).entryList({QStringLiteral("*.1")}))
        Names << QFileInfo(Page).completeBaseName();
    // A program with a page in the source is in the list twice by now, once from each folder. A
    // page without a program stays in and must be installed as well.
    Names.removeDuplicates();
    for (const QString& Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        const QString Page =
            QString::fromUtf8(Gunzipped(At(QStringLiteral("share/man/man1/%1.1.gz").arg(Name))));
        ASSERT_FALSE(Page.isEmpty()) << "no gzip manual page in share/man/man1";
        // For pelliwend-cli the page has to begin with ".TH PELLIWEND-CLI 1 ".
        EXPECT_TRUE(Page.startsWith(QStringLiteral(".TH %1 1 ").arg(Name.toUpper())));
        EXPECT_TRUE(Page.contains(QStringLiteral("\n.SH NAME\n%1 \\- ").arg(Name)));
        EXPECT_FALSE(Page.contains(QLatin1Char('@'))) << "a placeholder was left unfilled";
    }
}

TEST_F(InstalledTree, DocumentationNamesBothLicencesAndHoldsTheChangelog) {
    const QString Copyright =
        QString::fromUtf8(ReadAll(At(QStringLiteral("share/doc/pelliwend/copyright"))));
    for (const char* Expected :
         {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          "Copyright: 2026 The Pelliwend developers\nLicense: Expat\n",
          "Files: src/ui/fonts/PelliwendCJK-Bold.otf\n", "License: OFL-1.1\n",
          "\nLicense: Expat\n Permission is hereby granted, free of charge", "\nLicense: OFL-1.1\n",
          " SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007",
          " OTHER DEALINGS IN THE FONT SOFTWARE."}) {
        EXPECT_TRUE(Copyright.contains(QString::fromUtf8(Expected))) << "missing: " << Expected;
    }
    // Every line of a licence text belongs to its field: indented, an empty one as " .".
    for (const QString& Line : Copyright.section(QStringLiteral("\n\nLicense: Expat\n"), 1)
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Blank lines were dropped by the split, since they separate paragraphs of the file.
        // "License:" is let through because it opens the next licence's paragraph.
        EXPECT_TRUE(Line.startsWith(QLatin1Char(' ')) ||
                    Line.startsWith(QStringLiteral("License:")))
            << Line.toStdString();
    }

    const QString Changelog =
        QString::fromUtf8(Gunzipped(At(QStringLiteral("share/doc/pelliwend/changelog.gz"))));
    EXPECT_TRUE(Changelog.startsWith(QStringLiteral("pelliwend (%1) ").arg(PELLIWEND_VERSION)))
        << Changelog.left(80).toStdString();
    EXPECT_TRUE(Changelog.contains(QStringLiteral("\n -- "))) << "no trailer line";
    // Only the project's own placeholders are searched for, not any "@" as in the manual pages,
    // because a Debian trailer line carries a mail address.
    EXPECT_FALSE(Changelog.contains(QStringLiteral("@PELLIWEND")))
        << "a placeholder was left unfilled";
}

TEST_F(InstalledTree, InstalledProgramStarts) {
    QProcess Program;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the window open on a machine without a display.
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Program.setProcessEnvironment(Environment);
    Program.setProcessChannelMode(QProcess::MergedChannels);
    Program.start(At(QStringLiteral("bin/pelliwend")), {});
    ASSERT_TRUE(Program.waitForStarted(30000));
    // Still running after a while: the libraries were found and the window came up.
    const bool Ended = Program.waitForFinished(2500);
    EXPECT_FALSE(Ended) << "ended with " << Program.exitCode() << ": "
                        << Program.readAll().toStdString();
    // The program would not end by itself. Waiting after the kill lets QProcess collect it before
    // its destructor runs.
    Program.kill();
    Program.waitForFinished(30000);
}
