// The window program's command line, run as the user runs it (offscreen): what it prints and how it
// ends, without ever showing the window for an option it answers itself.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

namespace {

struct ProgramRun {
    bool Ended = false;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// A program that opened its window would run until the bound; the options answered here end it
// well within a second.
ProgramRun RunProgram(const QStringList& Arguments) {
    QProcess Process;
    Process.start(QStringLiteral(PELLIWEND_PROGRAM), Arguments);
    ProgramRun Result;
    if (!Process.waitForStarted(10000)) return Result;
    Result.Ended = Process.waitForFinished(15000);
    if (!Result.Ended) {
        Process.kill();
        Process.waitForFinished(5000);
        return Result;
    }
    Result.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    Result.Out = Process.readAllStandardOutput();
    Result.Err = Process.readAllStandardError();
    return Result;
}

}  // namespace

TEST(ProgramOptions, HelpAndVersionPrintAndEnd) {
    struct Case {
        QStringList Arguments;
        QByteArray Starts;
    };
    const Case Cases[] = {
        {{"--help"}, "Usage: pelliwend [options]\n"},
        {{"-h"}, "Usage: pelliwend [options]\n"},
        {{"--version"}, "pelliwend " PELLIWEND_VERSION "\n"},
        {{"-v"}, "pelliwend " PELLIWEND_VERSION "\n"},
        // The toolkit's own options pass, with their values.
        {{"-platform", "offscreen", "--version"}, "pelliwend " PELLIWEND_VERSION "\n"},
        {{"-style=fusion", "--help"}, "Usage: pelliwend [options]\n"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const ProgramRun Result = RunProgram(c.Arguments);
        ASSERT_TRUE(Result.Ended) << "the window opened instead";
        EXPECT_EQ(Result.ExitCode, 0);
        EXPECT_TRUE(Result.Out.startsWith(c.Starts)) << Result.Out.toStdString();
        EXPECT_TRUE(Result.Err.isEmpty()) << Result.Err.toStdString();
    }
    // The help names what it takes.
    const QByteArray Help = RunProgram({"--help"}).Out;
    for (const char* Option : {"--help", "--version", "-platform", "-display"})
        EXPECT_TRUE(Help.contains(Option)) << Option;
}

TEST(ProgramOptions, AMistakeIsAShortErrorWithStatusTwo) {
    const QStringList Cases[] = {
        {"--no-such-option"},           {"-x"}, {"stray"}, {"-platform"},  // its value missing
        {"-display", ":0", "--colour"},
    };
    for (const QStringList& Arguments : Cases) {
        SCOPED_TRACE(Arguments.join(' ').toStdString());
        const ProgramRun Result = RunProgram(Arguments);
        ASSERT_TRUE(Result.Ended) << "the window opened instead";
        EXPECT_EQ(Result.ExitCode, 2);
        EXPECT_TRUE(Result.Out.isEmpty()) << Result.Out.toStdString();
        EXPECT_TRUE(Result.Err.startsWith("pelliwend: ")) << Result.Err.toStdString();
        EXPECT_EQ(Result.Err.count('\n'), 1) << Result.Err.toStdString();
        EXPECT_TRUE(Result.Err.contains("--help")) << Result.Err.toStdString();
    }
}
