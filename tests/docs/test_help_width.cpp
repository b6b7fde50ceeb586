// Every program's --help, and that of each pelliwend-cli command, fits a console of 80 columns:
// no line is longer, so none wraps in the middle of a word.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Runs programs with --help and measures each line they print. The commands of pelliwend-cli are
// read from its own help, so one added to that table is measured without a change here.
const QString BinDir = QStringLiteral(PELLIWEND_BIN_DIR);
constexpr int Columns = 80;

struct Help {
    // Stays -1 on a timeout, a failed start or a crash, so none of them passes for exit status 0.
    int Status = -1;
    QString Text;
};

Help HelpOf(const QString& Program, const QStringList& Arguments) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QDir(BinDir).filePath(Program), Arguments + QStringList{QStringLiteral("--help")});
    // Returning destroys P, which kills a process that is still running.
    if (!P.waitForFinished(20000)) return {};
    return {P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1,
            QString::fromUtf8(P.readAll())};
}

void ExpectWithinColumns(const QString& Program, const QStringList& Arguments) {
    const std::string Name = (QStringList{Program} + Arguments).join(' ').toStdString();
    SCOPED_TRACE(Name + " --help");
    const Help H = HelpOf(Program, Arguments);
    // A fatal failure leaves only this function; the caller's loop goes on to the next program.
    ASSERT_EQ(H.Status, 0) << H.Text.toStdString();
    ASSERT_FALSE(H.Text.trimmed().isEmpty());
    for (const QString& Line : H.Text.split(QLatin1Char('\n'))) {
        EXPECT_LE(Line.size(), Columns) << Line.size() << " columns: " << Line.toStdString();
    }
}

// The commands that pelliwend-cli --help lists, each in the first column of its table.
QStringList CliCommands() {
    const QString Text = HelpOf(QStringLiteral("pelliwend-cli"), {}).Text;
    // Cuts from the heading to the first blank line; without the heading the table is empty.
    const QString Table = Text.section(QStringLiteral("Commands:\n"), 1).section("\n\n", 0, 0);
    QStringList Commands;
    // Exactly two blanks, then a lowercase letter: "  read  ..." gives "read", while
    // deeper-indented continuation lines and "  -h" do not match.
    static const QRegularExpression Row(QStringLiteral("^  ([a-z][a-z-]*)\\s"));
    for (const QString& Line : Table.split(QLatin1Char('\n'))) {
        if (const auto M = Row.match(Line); M.hasMatch()) Commands << M.captured(1);
    }
    return Commands;
}

TEST(HelpWidth, EveryProgramFitsEightyColumns) {
    for (const char* Program : {"pelliwend", "pelliwend-bench", "pelliwend-cli", "pelliwend-sim"})
        ExpectWithinColumns(QString::fromLatin1(Program), {});
}

TEST(HelpWidth, EveryCommandOfTheCommandLineCompanionFitsEightyColumns) {
    const QStringList Commands = CliCommands();
    // Without these names an empty list would let the loop below pass with nothing measured.
    for (const char* Known : {"ports", "identify", "read", "write", "default", "batch"})
        EXPECT_TRUE(Commands.contains(QString::fromLatin1(Known)))
            << Known << " is not among the commands read from the help: "
            << Commands.join(' ').toStdString();
    for (const QString& Command : Commands)
        ExpectWithinColumns(QStringLiteral("pelliwend-cli"), {Command});
}

}  // namespace
