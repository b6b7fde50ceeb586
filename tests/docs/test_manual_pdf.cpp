// The user manual as built: the PDF beside the program where HELP looks for it, readable by
// poppler's tools, with every heading of the Markdown source, and with the window's screenshot.
// Also the builder itself on a manual whose picture is missing, and on input it cannot use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

namespace {

// Inspects the finished manual through outside tools and runs the manual builder on small sources
// of its own. RunTool starts every process and returns its output and exit code; Poppler finds a
// tool first and then hands over to it, and PageCount and PdfText turn the tool's output into
// values to compare. The BuiltManual tests only read the PDF that the build has made. The
// ManualBuilder tests write a source into a temporary folder, run the builder and look at its exit
// code, its messages and the file it leaves.
const QString Program = QStringLiteral(PELLIWEND_PROGRAM);
const QString ManualPdf = QStringLiteral(PELLIWEND_MANUAL_PDF);
const QString ManualSource = QStringLiteral(PELLIWEND_MANUAL_SOURCE);
const QString Builder = QStringLiteral(PELLIWEND_MANUAL_BUILDER);

// The defaults describe a tool that never ran, so callers can test ExitCode without looking at
// Started first. The two output streams stay apart because the tests look for warnings in Err and
// for results in Out.
struct ToolRun {
    bool Started = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

ToolRun RunTool(const QString& Tool, const QStringList& Arguments) {
    ToolRun Result;
    QProcess Process;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // Qt programs started here need no display with this setting.
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process.setProcessEnvironment(Environment);
    Process.start(Tool, Arguments);
    Result.Started = Process.waitForStarted(30000);
    if (!Result.Started) return Result;
    Process.waitForFinished(120000);
    // After a crash the exit code has no meaning, so -1 stands in for it and cannot be taken for
    // success.
    Result.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    Result.Out = QString::fromUtf8(Process.readAllStandardOutput());
    Result.Err = QString::fromUtf8(Process.readAllStandardError());
    return Result;
}

// poppler-utils comes with the build's packages; without it these checks cannot be made.
ToolRun Poppler(const QString& Tool, const QStringList& Arguments) {
    const QString Path = QStandardPaths::findExecutable(Tool);
    if (Path.isEmpty()) {
        // ADD_FAILURE marks the test as failed but lets it go on; an ASSERT is not possible in a
        // function that returns a value. The empty result that follows has the exit code -1.
        ADD_FAILURE() << Tool.toStdString() << " is missing (package poppler-utils)";
        return {};
    }
    return RunTool(Path, Arguments);
}

// Returns -1 when the tool fails or prints no page line, which fails the callers' "greater than"
// checks.
int PageCount(const QString& Pdf) {
    const ToolRun Info = Poppler(QStringLiteral("pdfinfo"), {Pdf});
    if (Info.ExitCode != 0) return -1;
    // The multiline option lets ^ match at the start of each line, as "Pages:" is not the first
    // line of the output. "Pages:   12" gives 12.
    const QRegularExpressionMatch Match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(Info.Out);
    return Match.hasMatch() ? Match.captured(1).toInt() : -1;
}

// Ligatures ("fi" set as one glyph) come back as their compatibility characters; NFKC splits them
// into letters again.
QString Simplified(const QString& Text) {
    // Headings and PDF text both pass through here, so they can be compared directly. Line breaks
    // become blanks too, and a heading that wraps in the PDF is still found.
    return Text.normalized(QString::NormalizationForm_KC).simplified();
}

// The PDF's text, with every run of white space made one blank.
QString PdfText(const QString& Pdf) {
    // The "-" makes pdftotext write to standard output instead of a file beside the PDF.
    const ToolRun Text = Poppler(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    EXPECT_EQ(Text.ExitCode, 0) << Text.Err.toStdString();
    return Simplified(Text.Out);
}

// The headings of a Markdown file, outside code fences, without their marks or emphasis.
QStringList Headings(const QString& MarkdownPath) {
    QFile File(MarkdownPath);
    // An unreadable file gives no headings, so a caller has to check the size of the list before
    // looping over it.
    if (!File.open(QIODevice::ReadOnly)) return {};
    QStringList Result;
    bool InFence = false;
    for (const QString& Line : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
        // The closing fence switches the flag off before the next test, but that line starts with
        // a backtick and not with "#", so it is skipped all the same.
        if (Line.startsWith(QStringLiteral("```"))) InFence = !InFence;
        if (InFence || !Line.startsWith(QLatin1Char('#'))) continue;
        QString Text = Line;
        // The marks go in two steps: "## The **Band** list" first becomes "The **Band** list" and
        // then "The Band list".
        Text.remove(QRegularExpression(QStringLiteral("^#+\\s*")));
        Text.remove(QLatin1Char('*')).remove(QLatin1Char('`'));
        Result << Simplified(Text);
    }
    return Result;
}

QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

bool LooksLikePdf(const QByteArray& Bytes) {
    // The end marker may be followed by a line break, so it is searched for in the last 64 bytes
    // and not expected at the very end. An empty array, as ReadAll gives for a missing file, fails
    // the first test.
    return Bytes.startsWith("%PDF-") && Bytes.right(64).contains("%%EOF");
}

}  // namespace

// --- The built manual ---------------------------------------------------------------------------

TEST(BuiltManual, LiesBesideTheProgramUnderTheNameHelpOpens) {
    const QFileInfo Beside(Program + QStringLiteral(".pdf"));
    // Both paths are made absolute, so the comparison does not depend on how the build wrote them.
    EXPECT_EQ(Beside.absoluteFilePath(), QFileInfo(ManualPdf).absoluteFilePath());
    ASSERT_TRUE(Beside.isFile()) << Beside.absoluteFilePath().toStdString() << " was not built";
    EXPECT_GT(Beside.size(), 10000);
}

TEST(BuiltManual, IsAValidPdfOfSeveralPages) {
    ASSERT_TRUE(LooksLikePdf(ReadAll(ManualPdf)));
    EXPECT_GT(PageCount(ManualPdf), 1);
}

TEST(BuiltManual, TextHoldsEveryHeadingOfTheSource) {
    const QStringList Expected = Headings(ManualSource);
    // Without a lower bound, an unreadable source would give an empty list and the loop below
    // would pass without checking anything.
    ASSERT_GE(Expected.size(), 8) << "the headings of " << ManualSource.toStdString();
    const QString Text = PdfText(ManualPdf);
    for (const QString& Heading : Expected) {
        EXPECT_TRUE(Text.contains(Heading)) << "missing heading: " << Heading.toStdString();
    }
    EXPECT_TRUE(Text.contains(QStringLiteral("Contents")));
}

TEST(BuiltManual, TellsWhatEachMessageMeans) {
    const QString Text = PdfText(ManualPdf);
    for (const char* Message :
         {"Device Found!", "Device Not Found!", "Operation failed!", "Successfully set!",
          "Default parameters successfully!", "Select a value for Band.", "dialout",
          "~/.config/pelliwend/ports", "pelliwend-sim --link COM1", "AUTO ADD 1"}) {
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Message))) << "missing: " << Message;
    }
}

TEST(BuiltManual, ShowsTheWindowScreenshot) {
    const QString Screenshot =
        QFileInfo(ManualSource).dir().filePath(QStringLiteral("images/window.png"));
    const QImage Picture(Screenshot);
    // A missing or undecodable screenshot skips the test, because there is then nothing to compare
    // the PDF's images with.
    if (Picture.isNull()) GTEST_SKIP() << "no screenshot yet at " << Screenshot.toStdString();

    const ToolRun List = Poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), ManualPdf});
    ASSERT_EQ(List.ExitCode, 0) << List.Err.toStdString();
    bool Found = false;
    for (const QString& Line : List.Out.split(QLatin1Char('\n'))) {
        const QStringList Fields = Line.simplified().split(QLatin1Char(' '));
        // In this list the columns are page, number, type, width and height. The test drops the
        // heading, the rule below it and entries of other types, such as masks.
        if (Fields.size() < 5 || Fields[2] != QStringLiteral("image")) continue;
        // The picture keeps its pixels (a thin frame may be added around it).
        Found = Found ||
                (Fields[3].toInt() >= Picture.width() && Fields[4].toInt() >= Picture.height() &&
                 Fields[3].toInt() <= Picture.width() + 4);
    }
    EXPECT_TRUE(Found) << List.Out.toStdString();
    // This is the note the builder prints in place of a picture it could not find.
    EXPECT_FALSE(PdfText(ManualPdf).contains(QStringLiteral("Picture not available")));
}

TEST(BuiltManual, IsSetInTheInstalledDejaVuFacesEachEmbeddedAndNoneSlantedByQt) {
    const ToolRun Fonts = Poppler(QStringLiteral("pdffonts"), {ManualPdf});
    ASSERT_EQ(Fonts.ExitCode, 0) << Fonts.Err.toStdString();
    // Below the two header lines, one font a line: name, type..., then "emb sub uni object ID".
    QStringList Names;
    for (const QString& Line : Fonts.Out.split(QLatin1Char('\n')).mid(2)) {
        // The font type can consist of several words, so the embedding column is counted from the
        // end. In "DejaVuSans CID TrueType Identity-H yes yes yes 12 0" there are nine fields, and
        // the fifth from the end, Fields[4], is "emb".
        const QStringList Fields = Line.simplified().split(QLatin1Char(' '));
        if (Fields.size() < 6) continue;
        Names << Fields[0];
        EXPECT_EQ(Fields[Fields.size() - 5], QStringLiteral("yes"))
            << "not embedded: " << Line.toStdString();
    }
    // Italic text set in DejaVu Serif Italic itself: without that face Qt slants the upright one,
    // and the PDF names only DejaVuSerif.
    const QStringList Expected{
        QStringLiteral("DejaVuSerif"),        QStringLiteral("DejaVuSerif-Bold"),
        QStringLiteral("DejaVuSerif-Italic"), QStringLiteral("DejaVuSans"),
        QStringLiteral("DejaVuSans-Bold"),    QStringLiteral("DejaVuSansMono")};
    // The two loops check both directions: no expected face is missing and no other one is
    // present. A face listed more than once does no harm.
    for (const QString& Name : Expected)
        EXPECT_TRUE(Names.contains(Name)) << "missing: " << Name.toStdString();
    for (const QString& Name : Names)
        EXPECT_TRUE(Expected.contains(Name))
            << "a face the manual does not ask for: " << Name.toStdString();
}

// --- The builder --------------------------------------------------------------------------------

class ManualBuilder : public ::testing::Test {
protected:
    // Each test has its own fixture object and so its own empty folder, which is deleted with it.
    // Files of one test cannot be mistaken for the output of another.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // Returns the full path, ready to be passed to the builder. An existing file of that name
    // would be overwritten.
    QString Write(const QString& Name, const QByteArray& Text) {
        const QString Path = Dir.filePath(Name);
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Text);
        return Path;
    }

    QTemporaryDir Dir;
};

TEST_F(ManualBuilder, MissingPictureGivesAWarningAndANoteButStillAManual) {
    QByteArray Text =
        "# Trial Manual\n\nAbout the trial.\n\n## First chapter\n\n"
        "![Window](images/none.png)\n\n*Figure 1. The window.*\n\n";
    // The filler makes the text long enough for the page count checked below.
    for (int Index = 0; Index < 80; ++Index)
        Text += "A paragraph of body text that fills the pages.\n\n";
    Text += "## Second chapter\n\nThe end.\n";
    const QString Source = Write(QStringLiteral("manual.md"), Text);
    const QString Output = Dir.filePath(QStringLiteral("out.pdf"));

    const ToolRun Built = RunTool(Builder, {Source, Output});

    ASSERT_TRUE(Built.Started);
    // A missing picture is no error: the exit code stays 0 and only stderr tells of it.
    ASSERT_EQ(Built.ExitCode, 0) << Built.Err.toStdString();
    EXPECT_TRUE(Built.Err.contains(QStringLiteral("warning"))) << Built.Err.toStdString();
    EXPECT_TRUE(Built.Err.contains(QStringLiteral("none.png"))) << Built.Err.toStdString();
    ASSERT_TRUE(LooksLikePdf(ReadAll(Output)));
    EXPECT_GT(PageCount(Output), 2);
    const QString PdfTextOut = PdfText(Output);
    // The note repeats the path as it stands in the Markdown source, not the full path in the
    // temporary folder.
    EXPECT_TRUE(PdfTextOut.contains(QStringLiteral("Picture not available: images/none.png")));
    EXPECT_TRUE(PdfTextOut.contains(QStringLiteral("Trial Manual")));
    EXPECT_TRUE(PdfTextOut.contains(QStringLiteral("Second chapter")));
}

TEST_F(ManualBuilder, SameSourceAndDateGiveTheSameFileDatedAsAsked) {
    // Emphasis, bold and code are all used so that the comparison covers more than plain text.
    QByteArray Text = "# Trial Manual\n\nAbout the *trial*.\n\n## First chapter\n\n";
    for (int Index = 0; Index < 40; ++Index)
        Text += "A paragraph of **body** text with `code` that fills the pages.\n\n";
    const QString Source = Write(QStringLiteral("manual.md"), Text);
    // Noon at +0100 is 11:00 in UTC, the time expected from pdfinfo below. The offset shows that
    // the zone is taken into account and not dropped.
    const QStringList Date{QStringLiteral("--date"),
                           QStringLiteral("Thu, 24 Dec 2026 12:00:00 +0100")};
    const QString First = Dir.filePath(QStringLiteral("first.pdf"));
    const QString Second = Dir.filePath(QStringLiteral("second.pdf"));

    for (const QString& Output : {First, Second}) {
        const ToolRun Built = RunTool(Builder, Date + QStringList{Source, Output});
        ASSERT_EQ(Built.ExitCode, 0) << Built.Err.toStdString();
    }

    const QByteArray Bytes = ReadAll(First);
    ASSERT_TRUE(LooksLikePdf(Bytes));
    // The comparison stands inside EXPECT_TRUE because EXPECT_EQ would print both files on a
    // mismatch.
    EXPECT_TRUE(Bytes == ReadAll(Second)) << "two runs gave different files";
    const ToolRun Info = Poppler(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), First});
    EXPECT_TRUE(Info.Out.contains(QStringLiteral("2026-12-24T11:00:00Z")))
        << Info.Out.toStdString();
}

TEST_F(ManualBuilder, RefusesADateItCannotRead) {
    const QString Source = Write(QStringLiteral("manual.md"), "# Trial\n\nText.\n");
    const QString Output = Dir.filePath(QStringLiteral("out.pdf"));
    const ToolRun Built =
        RunTool(Builder, {QStringLiteral("--date"), QStringLiteral("yesterday"), Source, Output});
    EXPECT_NE(Built.ExitCode, 0);
    // The message has to repeat the rejected value, so that the user sees which argument was
    // wrong.
    EXPECT_TRUE(Built.Err.contains(QStringLiteral("yesterday"))) << Built.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Output));
}

// One case for the refusal test. Create tells whether a source is written at all; when it is
// false, Content is not used and the builder gets a path where no file exists.
struct BadInput {
    const char* Name;
    QByteArray Content;  // written to manual.md unless Name says it is missing
    bool Create;
};

// googletest finds this function through the parameter's type and uses it in its messages; without
// it, the raw bytes of the struct would be printed.
void PrintTo(const BadInput& Case, std::ostream* Out) { *Out << Case.Name; }

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in Test a second time.
class ManualBuilderRefuses : public ManualBuilder,
                             public ::testing::WithParamInterface<BadInput> {};

TEST_P(ManualBuilderRefuses, WithAnErrorAndNoOutput) {
    const BadInput& Case = GetParam();
    const QString Source = Case.Create ? Write(QStringLiteral("manual.md"), Case.Content)
                                       : Dir.filePath(QStringLiteral("absent.md"));
    const QString Output = Dir.filePath(QStringLiteral("out.pdf"));

    const ToolRun Built = RunTool(Builder, {Source, Output});

    ASSERT_TRUE(Built.Started);
    EXPECT_NE(Built.ExitCode, 0);
    // Trimming keeps a lone line break from counting as an error message.
    EXPECT_FALSE(Built.Err.trimmed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Output));
    // A refused input must not leave a partial file under this name either.
    EXPECT_FALSE(QFileInfo::exists(Output + QStringLiteral(".part")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ManualBuilderRefuses,
                         ::testing::Values(BadInput{"MissingFile", {}, false},
                                           BadInput{"EmptyFile", "", true},
                                           BadInput{"OnlyBlanks", " \n\n\t\n", true}),
                         [](const ::testing::TestParamInfo<BadInput>& Info) {
                             // The name becomes the last part of the test's name, as in
                             // "Inputs/ManualBuilderRefuses.WithAnErrorAndNoOutput/EmptyFile".
                             // googletest wants it unique and made of letters, digits and
                             // underscores, so a new case needs a Name without blanks or hyphens.
                             return std::string(Info.param.Name);
                         });
