// The Debian package that `cpack -G DEB` makes from the build: its control fields declare what a
// fresh machine must install for the program to start, it holds the program with its manual
// beside it, the link that starts it, the simulator, the desktop entry, the icon, the copyright
// file, the changelog and a manual page for each program, and lintian finds nothing wrong with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

// The build must define each of these macros as a string literal, because QStringLiteral accepts
// nothing else.
const QString CPack = QStringLiteral(PELLIWEND_CPACK);
const QString BuildDir = QStringLiteral(PELLIWEND_BUILD_DIR);
const QString LintianNotes = QStringLiteral(PELLIWEND_LINTIAN_NOTES);

// Ok stays false and Text empty when the tool does not start or does not end in time, so a caller
// need only test Ok.
struct Output {
    bool Ok = false;
    QString Text;
};

// Standard error is merged into the text so that a failed check can print what the tool complained
// about. The call blocks for up to 30 seconds for the start and 170 for the end.
Output RunTool(const QString& Program, const QStringList& Arguments, const QString& WorkDir = {}) {
    QProcess Process;
    Process.setProcessChannelMode(QProcess::MergedChannels);
    if (!WorkDir.isEmpty()) Process.setWorkingDirectory(WorkDir);
    Process.start(Program, Arguments);
    Output Result;
    if (!Process.waitForStarted(30000) || !Process.waitForFinished(170000)) return Result;
    Result.Text = QString::fromLocal8Bit(Process.readAll());
    // The exit code means something only after a normal exit, so a crashed tool is ruled out
    // first.
    Result.Ok = Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
    return Result;
}

// cpack runs once for the whole suite and the tests share the resulting package through the static
// members. They only read it, so their order does not matter.
class DebianPackage : public ::testing::Test {
protected:
    // Nothing is asserted here; a failure just leaves Deb empty, and SetUp reports it for each
    // test with the log kept from cpack.
    static void SetUpTestSuite() {
        DpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
        // An empty DpkgDeb is how SetUp tells a machine without the tool, where the tests are
        // skipped, from a packaging run that failed.
        if (DpkgDeb.isEmpty()) return;
        // A new directory, passed to cpack with -B, keeps packages from earlier builds out of the
        // count below.
        Dir = std::make_unique<QTemporaryDir>();
        const Output Made =
            RunTool(CPack,
                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                     QDir(BuildDir).filePath(QStringLiteral("CPackConfig.cmake")),
                     QStringLiteral("-B"), Dir->path()},
                    BuildDir);
        Log = Made.Text;
        const QStringList Debs =
            QDir(Dir->path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // No package and several packages are both treated as failure, since either would leave it
        // unclear which file the tests inspect.
        if (Made.Ok && Debs.size() == 1) Deb = QDir(Dir->path()).filePath(Debs[0]);
    }
    // Dropping the directory object deletes the package from disk, so Deb must not be used after
    // this.
    static void TearDownTestSuite() { Dir.reset(); }

    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can rely
    // on both DpkgDeb and Deb.
    void SetUp() override {
        if (DpkgDeb.isEmpty()) GTEST_SKIP() << "dpkg-deb is not installed";
        ASSERT_FALSE(Deb.isEmpty()) << "cpack made no single .deb:\n" << Log.toStdString();
    }

    // Asks dpkg-deb for one control field. Line breaks and runs of spaces become single spaces,
    // which also removes the newline at the end of the output. A failed call gives an empty
    // string, as a missing value would.
    static QString Field(const QString& Name) {
        const Output Value = RunTool(DpkgDeb, {QStringLiteral("-f"), Deb, Name});
        return Value.Ok ? Value.Text.simplified() : QString();
    }

    static inline QString DpkgDeb;
    static inline std::unique_ptr<QTemporaryDir> Dir;
    static inline QString Log;
    static inline QString Deb;
};

}  // namespace

TEST_F(DebianPackage, IsNamedAfterItsNameVersionAndArchitecture) {
    EXPECT_EQ(Field(QStringLiteral("Package")), QStringLiteral("pelliwend"));
    EXPECT_EQ(Field(QStringLiteral("Version")), QStringLiteral(PELLIWEND_VERSION));
    // The architecture depends on the machine that builds, so it is read from the package and then
    // used to check the file name.
    const QString Architecture = Field(QStringLiteral("Architecture"));
    EXPECT_FALSE(Architecture.isEmpty());
    // Deb is a full path, so only its end is compared. Version 1.0 on amd64, for example, must end
    // in pelliwend_1.0_amd64.deb.
    EXPECT_TRUE(Deb.endsWith(
        QStringLiteral("pelliwend_%1_%2.deb").arg(QStringLiteral(PELLIWEND_VERSION), Architecture)))
        << Deb.toStdString();
    EXPECT_FALSE(Field(QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(Field(QStringLiteral("Description")).isEmpty());
}

TEST_F(DebianPackage, DeclaresTheLibrariesTheProgramNeeds) {
    const QString Depends = Field(QStringLiteral("Depends"));
    for (const char* Library :
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6serialport6"}) {
        // A substring is enough, so a version condition or a longer package name also passes:
        // "libqt6core6t64 (>= 6.4)" contains libqt6core6.
        EXPECT_TRUE(Depends.contains(QString::fromLatin1(Library)))
            << Library << " missing from: " << Depends.toStdString();
    }
}

TEST_F(DebianPackage, HoldsTheProgramWithItsManualAndTheDesktopFiles) {
    // The listing shows a symbolic link as "path -> target", so the entry with the arrow checks
    // both where the link lies and where it points.
    const Output Contents = RunTool(DpkgDeb, {QStringLiteral("-c"), Deb});
    ASSERT_TRUE(Contents.Ok) << Contents.Text.toStdString();
    for (const char* Path :
         {"./usr/lib/pelliwend/pelliwend", "./usr/lib/pelliwend/pelliwend.pdf",
          "./usr/bin/pelliwend -> ../lib/pelliwend/pelliwend", "./usr/bin/pelliwend-sim",
          "./usr/bin/pelliwend-cli", "./usr/share/man/man1/pelliwend-cli.1.gz",
          "./usr/bin/pelliwend-bench", "./usr/share/man/man1/pelliwend-bench.1.gz",
          "./usr/share/applications/pelliwend.desktop",
          "./usr/share/applications/pelliwend-bench.desktop",
          "./usr/share/icons/hicolor/scalable/apps/pelliwend.svg",
          "./usr/share/icons/hicolor/48x48/apps/pelliwend.png",
          "./usr/share/doc/pelliwend/copyright", "./usr/share/doc/pelliwend/changelog.gz",
          "./usr/share/man/man1/pelliwend.1.gz", "./usr/share/man/man1/pelliwend-sim.1.gz"}) {
        EXPECT_TRUE(Contents.Text.contains(QString::fromLatin1(Path))) << "missing: " << Path;
    }
    EXPECT_FALSE(Contents.Text.contains(QStringLiteral("manual-pdf")))
        << "the build tool does not belong in the package";
}

namespace {

// The info tags of packaging/lintian-notes, each with its reason.
QMap<QString, QString> NotedInfoTags() {
    // A line that begins in the first column names a tag, and the indented lines after it form its
    // reason. An unreadable file gives an empty map, which the test below rejects.
    QFile File(LintianNotes);
    if (!File.open(QIODevice::ReadOnly)) return {};
    QMap<QString, QString> Notes;
    QString Tag;
    for (const QString& Line : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
        // Only a '#' in the first column starts a comment; an indented one belongs to the reason.
        // Skipping blank lines here also keeps front() below from being called on an empty string.
        if (Line.startsWith(QLatin1Char('#')) || Line.trimmed().isEmpty()) continue;
        if (!Line.front().isSpace()) {
            Tag = Line.trimmed();
            // The lookup alone inserts the tag with an empty reason, so a tag without explanation
            // stays visible to the check for reasons. A tag that comes twice keeps the text it
            // already has.
            Notes[Tag];
        } else if (!Tag.isEmpty()) {
            // Reason lines are joined with a space: "one" and "two" become "one two ". Indented
            // text before the first tag is ignored.
            Notes[Tag] += Line.trimmed() + QLatin1Char(' ');
        }
    }
    return Notes;
}

}  // namespace

TEST_F(DebianPackage, LintianFindsNoErrorNorWarningAndEachInfoTagHasItsReason) {
    const QString Lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    ASSERT_FALSE(Lintian.isEmpty()) << "lintian is missing (scripts/setup test)";
    const QMap<QString, QString> Notes = NotedInfoTags();
    ASSERT_FALSE(Notes.isEmpty()) << "no tags read from " << LintianNotes.toStdString();
    for (auto Note = Notes.cbegin(); Note != Notes.cend(); ++Note)
        EXPECT_FALSE(Note.value().trimmed().isEmpty())
            << Note.key().toStdString() << " has no reason";

    // With this --fail-on list, errors and warnings make lintian exit with a failure, while info
    // tags are printed and leave the status alone.
    const Output Report =
        RunTool(Lintian, {QStringLiteral("--display-info"), QStringLiteral("--fail-on"),
                          QStringLiteral("error,warning"), Deb});
    EXPECT_TRUE(Report.Ok) << Report.Text.toStdString();
    // A tag line: "E: pelliwend: tag-name [where]".
    const QRegularExpression TagLine(QStringLiteral("^([A-Z]): [^ :]+: ([^ ]+)"),
                                     QRegularExpression::MultilineOption);
    // Multiline mode lets the pattern match at the start of every output line. "I: pelliwend:
    // some-tag [file]" gives "I" and "some-tag"; lines of another form are passed over.
    for (auto Match = TagLine.globalMatch(Report.Text); Match.hasNext();) {
        const QRegularExpressionMatch Tag = Match.next();
        ASSERT_EQ(Tag.captured(1), QStringLiteral("I")) << Tag.captured(0).toStdString();
        EXPECT_TRUE(Notes.contains(Tag.captured(2)))
            << Tag.captured(2).toStdString()
            << " is not in packaging/lintian-notes with its reason";
    }
}
