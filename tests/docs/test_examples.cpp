// The code examples of README.md and the manual, run as a reader runs them, so that none drifts
// from the programs. Every code block there carries a marker on the line before it:
//
//   <!-- example -->                 the block is run: a session of "$ " commands, each followed
//                                    by the output it shows, or else one command a line
//   <!-- example; CLAUSE; ... -->    the same, with clauses:
//       with: pelliwend-sim ARGS     a simulator started before the block (once its port link is
//                                    there) that runs until the document's last example
//       varies: REGEX                output lines that differ from run to run (which port got
//                                    which module): only how many there are is compared
//       stopped after N s            a program that runs until it is stopped: it must still run
//                                    after N seconds
//       status N                     the block's last command ends with status N, not 0
//       file NAME                    the block is the file NAME, made before any example runs
//       shows NAME                   the block is the file NAME as the examples before it left it
//   <!-- example; not run: REASON -->  a block that changes the system, needs hardware or Windows,
//                                    or is the test suite itself: every option it gives one of
//                                    our programs or scripts must still be one that it takes
//
// Each document's examples run in order in a folder of their own, with `build` linked to this
// build, the programs on PATH and a private configuration folder for the port links. A block must
// end by itself: background jobs it leaves are stopped when it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <map>
#include <memory>

namespace {

const QString SourceDir = QStringLiteral(PELLIWEND_SOURCE_DIR);
const QString BuildDir = QStringLiteral(PELLIWEND_BUILD_DIR);
const QString BinDir = QStringLiteral(PELLIWEND_BIN_DIR);
constexpr int BlockTimeoutMs = 90000;

QString ReadText(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

struct Command {
    QString Text;        // as written, continuation lines joined with their backslashes kept
    QStringList Output;  // the lines the document shows after it
};

struct Example {
    int Line = 0;  // of the opening fence
    QStringList Lines;
    bool Tagged = false;
    bool Run = true;
    QString NotRunReason;
    QStringList With;
    QString Varies;
    int StoppedAfterSeconds = 0;
    int LastStatus = 0;
    QString File;   // "file NAME"
    QString Shows;  // "shows NAME"
    QString BadClause;
    QList<Command> Commands;
};

void ParseMarker(const QString& Marker, Example& Ex) {
    static const QRegularExpression Tag(QStringLiteral("^<!--\\s*example(.*?)\\s*-->$"));
    const auto Match = Tag.match(Marker.trimmed());
    if (!Match.hasMatch()) return;
    Ex.Tagged = true;
    for (QString Clause : Match.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        Clause = Clause.trimmed();
        if (Clause.isEmpty()) continue;
        static const QRegularExpression Stopped(QStringLiteral("^stopped after (\\d+) s$"));
        static const QRegularExpression Status(QStringLiteral("^status (\\d+)$"));
        if (Clause.startsWith(QStringLiteral("not run:"))) {
            Ex.Run = false;
            Ex.NotRunReason = Clause.mid(8).trimmed();
        } else if (Clause.startsWith(QStringLiteral("with:"))) {
            Ex.With << Clause.mid(5).trimmed();
        } else if (Clause.startsWith(QStringLiteral("varies:"))) {
            Ex.Varies = Clause.mid(7).trimmed();
        } else if (Clause.startsWith(QStringLiteral("file "))) {
            Ex.File = Clause.mid(5).trimmed();
        } else if (Clause.startsWith(QStringLiteral("shows "))) {
            Ex.Shows = Clause.mid(6).trimmed();
        } else if (const auto N = Status.match(Clause); N.hasMatch()) {
            Ex.LastStatus = N.captured(1).toInt();
        } else if (const auto S = Stopped.match(Clause); S.hasMatch()) {
            Ex.StoppedAfterSeconds = S.captured(1).toInt();
        } else {
            Ex.BadClause = Clause;
        }
    }
}

// A session when any line starts with "$ ": those lines are the commands, the others the output
// of the command before; otherwise every line is a command. A line ending in a backslash goes on
// in the next.
void ParseCommands(Example& Ex) {
    bool Session = false;
    for (const QString& Line : Ex.Lines) Session = Session || Line.startsWith(QStringLiteral("$ "));
    bool Continued = false;
    for (const QString& Line : Ex.Lines) {
        if (Continued) {
            Ex.Commands.last().Text += QLatin1Char('\n') + Line;
        } else if (Session && Line.startsWith(QStringLiteral("$ "))) {
            Ex.Commands << Command{Line.mid(2), {}};
        } else if (Session) {
            if (!Ex.Commands.isEmpty()) Ex.Commands.last().Output << Line;
            continue;
        } else if (!Line.trimmed().isEmpty()) {
            Ex.Commands << Command{Line, {}};
        } else {
            continue;
        }
        Continued = Line.endsWith(QLatin1Char('\\'));
    }
}

QList<Example> ExamplesOf(const QString& Path) {
    const QStringList Lines = ReadText(Path).split(QLatin1Char('\n'));
    QList<Example> Examples;
    for (int i = 0; i < Lines.size(); ++i) {
        if (!Lines[i].trimmed().startsWith(QStringLiteral("```"))) continue;
        Example Ex;
        Ex.Line = i + 1;
        if (i > 0) ParseMarker(Lines[i - 1], Ex);
        for (++i; i < Lines.size() && !Lines[i].trimmed().startsWith(QStringLiteral("```")); ++i)
            Ex.Lines << Lines[i];
        ParseCommands(Ex);
        Examples << Ex;
    }
    return Examples;
}

// What differs between any two machines and runs: the number of a pseudo-terminal, the device
// behind a port.
QStringList Normalised(QStringList Lines) {
    static const QRegularExpression Device(QStringLiteral("\\((/dev/[^)]*)\\)"));
    static const QRegularExpression Pts(QStringLiteral("/dev/pts/\\d+"));
    for (QString& Line : Lines) {
        Line.replace(Device, QStringLiteral("(DEVICE)"));
        Line.replace(Pts, QStringLiteral("/dev/pts/N"));
        Line = Line.trimmed();
    }
    while (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
    return Lines;
}

// Takes the lines matching Varies out, and gives how many there were.
int TakeVarying(QStringList& Lines, const QString& Varies) {
    if (Varies.isEmpty()) return 0;
    const QRegularExpression Pattern(Varies);
    const int Before = Lines.size();
    Lines.erase(std::remove_if(Lines.begin(), Lines.end(),
                               [&](const QString& L) { return Pattern.match(L).hasMatch(); }),
                Lines.end());
    return Before - Lines.size();
}

// The port a simulator's command links, or nothing.
QString LinkedPort(const QString& Command) {
    static const QRegularExpression Link(QStringLiteral("--link\\s+(COM\\d+)"));
    const auto Match = Link.match(Command);
    return Match.hasMatch() ? Match.captured(1) : QString();
}

// A shell in a process group of its own, so that whatever it leaves running can be stopped.
class Shell {
public:
    explicit Shell(const QString& WorkDir, const QProcessEnvironment& Env) {
        Process.setWorkingDirectory(WorkDir);
        Process.setProcessEnvironment(Env);
        Process.setChildProcessModifier([] { setsid(); });
    }
    ~Shell() { Stop(); }

    void Start(const QString& Script) {
        Process.start(QStringLiteral("bash"), {QStringLiteral("-c"), Script});
        Process.waitForStarted();
    }
    bool Wait(int Ms) { return Process.waitForFinished(Ms); }
    void Stop() {
        if (Process.state() == QProcess::NotRunning) return;
        ::kill(-pid_t(Process.processId()), SIGTERM);
        if (!Process.waitForFinished(5000)) {
            ::kill(-pid_t(Process.processId()), SIGKILL);
            Process.waitForFinished(5000);
        }
    }
    QString Out() { return QString::fromUtf8(Process.readAllStandardOutput()); }
    QString Err() { return QString::fromUtf8(Process.readAllStandardError()); }
    QProcess Process;
};

// The wait for a simulator's port link, as a reader sees the simulator print its device first.
QString WaitForLink(const QString& Port) {
    return QStringLiteral(
               "for _ in $(seq 200); do [ -e \"$XDG_CONFIG_HOME/pelliwend/ports/%1\" ] && break; "
               "sleep 0.05; done\n")
        .arg(Port);
}

class DocumentExamples : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Work.isValid());
        QDir Dir(Work.path());
        ASSERT_TRUE(QFile::link(BuildDir, Dir.filePath(QStringLiteral("build"))));
        Dir.mkpath(QStringLiteral("home"));
        Dir.mkpath(QStringLiteral("config"));
        Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("HOME"), Dir.filePath(QStringLiteral("home")));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        Env.insert(QStringLiteral("PATH"), BinDir + QLatin1Char(':') + Env.value("PATH"));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.remove(QStringLiteral("PELLIWEND_PORT"));
    }

    QString At(const QString& Name) const { return QDir(Work.path()).filePath(Name); }

    void StartSimulator(const QString& Command) {
        const QString Port = LinkedPort(Command);
        ASSERT_FALSE(Port.isEmpty()) << "a simulator without --link: " << Command.toStdString();
        Simulators.erase(Port);  // a simulator on the same port before it goes first
        auto Sim = std::make_unique<Shell>(Work.path(), Env);
        Sim->Start(QStringLiteral("exec ") + Command + QStringLiteral(" >/dev/null"));
        Shell Waiter(Work.path(), Env);
        Waiter.Start(WaitForLink(Port));
        ASSERT_TRUE(Waiter.Wait(15000));
        ASSERT_TRUE(QFileInfo::exists(At(QStringLiteral("config/pelliwend/ports/") + Port)))
            << Command.toStdString() << ": " << Sim->Err().toStdString();
        Simulators[Port] = std::move(Sim);
    }

    void RunBlock(const Example& Ex) {
        if (Ex.StoppedAfterSeconds > 0) return RunUntilStopped(Ex);
        QString Script;
        for (int i = 0; i < Ex.Commands.size(); ++i) {
            const Command& C = Ex.Commands[i];
            // A file the session shows with cat is the file it goes on with.
            static const QRegularExpression Cat(QStringLiteral("^cat (\\S+)$"));
            if (const auto M = Cat.match(C.Text);
                M.hasMatch() && !QFileInfo::exists(At(M.captured(1)))) {
                QFile File(At(M.captured(1)));
                ASSERT_TRUE(File.open(QIODevice::WriteOnly));
                File.write((C.Output.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            }
            Script += QStringLiteral("printf '\\036%1\\n'\n").arg(i) + C.Text +
                      QStringLiteral("\nprintf '\\036status %d\\n' $?\n");
            if (C.Text.trimmed().endsWith(QLatin1Char('&')) && !LinkedPort(C.Text).isEmpty())
                Script += WaitForLink(LinkedPort(C.Text));
        }
        Script += QStringLiteral("kill $(jobs -p) 2>/dev/null; wait\n");

        Shell Sh(Work.path(), Env);
        Sh.Start(Script);
        ASSERT_TRUE(Sh.Wait(BlockTimeoutMs))
            << "did not end by itself within " << BlockTimeoutMs / 1000 << " s; it printed:\n"
            << Sh.Out().toStdString() << Sh.Err().toStdString();
        const QString Err = Sh.Err();

        // The output of each command, between its marker and its status.
        std::map<int, QStringList> Output;
        std::map<int, int> Status;
        int Current = -1;
        for (const QString& Line : Sh.Out().split(QLatin1Char('\n'))) {
            if (Line.startsWith(QLatin1Char('\036'))) {
                if (Line.startsWith(QStringLiteral("\036status ")))
                    Status[Current] = Line.mid(8).toInt();
                else
                    Current = Line.mid(1).toInt();
            } else if (Current >= 0) {
                Output[Current] << Line;
            }
        }
        for (int i = 0; i < Ex.Commands.size(); ++i) {
            const Command& C = Ex.Commands[i];
            SCOPED_TRACE("$ " + C.Text.toStdString());
            ASSERT_TRUE(Status.count(i)) << "never ran; the shell said:\n" << Err.toStdString();
            EXPECT_EQ(Status[i], i + 1 == Ex.Commands.size() ? Ex.LastStatus : 0)
                << "it printed:\n"
                << Output[i].join(QLatin1Char('\n')).toStdString() << "\n"
                << Err.toStdString();
            if (C.Output.isEmpty() && Ex.Commands.size() > 1 &&
                std::any_of(Ex.Lines.begin(), Ex.Lines.end(),
                            [](const QString& L) { return L.startsWith(QStringLiteral("$ ")); })) {
                // In a session a command shown without output printed none.
                EXPECT_TRUE(Normalised(Output[i]).isEmpty())
                    << Output[i].join(QLatin1Char('\n')).toStdString();
                continue;
            }
            if (C.Output.isEmpty()) continue;
            QStringList Shown = Normalised(C.Output);
            QStringList Got = Normalised(Output[i]);
            EXPECT_EQ(TakeVarying(Shown, Ex.Varies), TakeVarying(Got, Ex.Varies))
                << "lines of the form " << Ex.Varies.toStdString() << "; it printed:\n"
                << Output[i].join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(Shown.join(QLatin1Char('\n')).toStdString(),
                      Got.join(QLatin1Char('\n')).toStdString());
        }
    }

    void RunUntilStopped(const Example& Ex) {
        ASSERT_EQ(Ex.Commands.size(), 1) << "one program to stop";
        Shell Sh(Work.path(), Env);
        Sh.Start(QStringLiteral("exec ") + Ex.Commands[0].Text);
        EXPECT_FALSE(Sh.Wait(Ex.StoppedAfterSeconds * 1000))
            << "ended by itself, with status " << Sh.Process.exitCode() << ":\n"
            << Sh.Out().toStdString() << Sh.Err().toStdString();
    }

    // Each option a command gives one of our programs or scripts is one that it takes.
    void CheckOptions(const Example& Ex) {
        for (const Command& C : Ex.Commands) {
            QString Text = C.Text;
            Text.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
            Text.remove(QRegularExpression(QStringLiteral("\\s#.*$")));
            QStringList Words =
                Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // What runs the program: sudo, and variables set for it.
            static const QRegularExpression Assignment(QStringLiteral("^[A-Z_]+="));
            while (!Words.isEmpty() &&
                   (Words[0] == QStringLiteral("sudo") || Assignment.match(Words[0]).hasMatch()))
                Words.removeFirst();
            if (Words.isEmpty()) continue;
            const QString Program = Words[0];
            QString Help;
            if (Program.startsWith(QStringLiteral("scripts/"))) {
                // A script is read, not run: some of them would start the whole suite.
                Help = ReadText(QDir(SourceDir).filePath(Program));
                EXPECT_FALSE(Help.isEmpty()) << "no script " << Program.toStdString();
            } else {
                const QString Name = QFileInfo(Program).fileName();
                if (!QRegularExpression(QStringLiteral("^pelliwend(-cli|-sim|-bench)?(\\.exe)?$"))
                         .match(Name)
                         .hasMatch())
                    continue;
                const QString Native = QDir(BinDir).filePath(QString(Name).remove(".exe"));
                Help = HelpOf(Native, {});
                for (const QString& Word : Words.mid(1))
                    if (!Word.startsWith(QLatin1Char('-')) && Name.startsWith("pelliwend-cli"))
                        Help += HelpOf(Native, {Word});
            }
            for (QString Word : Words.mid(1)) {
                if (!Word.startsWith(QStringLiteral("--"))) continue;
                Word = Word.section(QLatin1Char('='), 0, 0);
                EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(Word) +
                                               QStringLiteral("(?![A-Za-z0-9-])"))
                                .match(Help)
                                .hasMatch())
                    << Program.toStdString() << " takes no " << Word.toStdString() << " (in "
                    << C.Text.toStdString() << ")";
            }
        }
    }

    static QString HelpOf(const QString& Program, QStringList Arguments) {
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        P.setProcessEnvironment(Env);
        P.start(Program, Arguments << QStringLiteral("--help"));
        if (!P.waitForFinished(20000) || P.exitCode() != 0) return {};
        return QString::fromUtf8(P.readAll());
    }

    QTemporaryDir Work;
    QProcessEnvironment Env;
    std::map<QString, std::unique_ptr<Shell>> Simulators;
};

TEST_P(DocumentExamples, EveryCodeBlockRunsAsWritten) {
    const QString Document = QDir(SourceDir).filePath(QString::fromUtf8(GetParam()));
    const QList<Example> Examples = ExamplesOf(Document);
    ASSERT_FALSE(Examples.isEmpty()) << Document.toStdString();

    for (const Example& Ex : Examples) {
        SCOPED_TRACE(GetParam() + (":" + std::to_string(Ex.Line)));
        ASSERT_TRUE(Ex.Tagged) << "a code block without an <!-- example --> marker";
        ASSERT_TRUE(Ex.BadClause.isEmpty()) << "unknown clause: " << Ex.BadClause.toStdString();
        if (!Ex.Run) {
            EXPECT_FALSE(Ex.NotRunReason.isEmpty()) << "not run, but no reason given";
        }
        if (!Ex.File.isEmpty()) {
            QFile File(At(Ex.File));
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write((Ex.Lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
    }

    for (const Example& Ex : Examples) {
        SCOPED_TRACE(GetParam() + (":" + std::to_string(Ex.Line)));
        if (!Ex.Run) {
            CheckOptions(Ex);
        } else if (!Ex.Shows.isEmpty()) {
            ASSERT_TRUE(QFileInfo::exists(At(Ex.Shows)))
                << "no example made " << Ex.Shows.toStdString();
            EXPECT_EQ(Normalised(Ex.Lines).join(QLatin1Char('\n')).toStdString(),
                      Normalised(ReadText(At(Ex.Shows)).split(QLatin1Char('\n')))
                          .join(QLatin1Char('\n'))
                          .toStdString());
        } else if (Ex.File.isEmpty()) {
            for (const QString& Sim : Ex.With) ASSERT_NO_FATAL_FAILURE(StartSimulator(Sim));
            ASSERT_NO_FATAL_FAILURE(RunBlock(Ex));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentExamples,
                         ::testing::Values("README.md", "docs/manual.md"), [](const auto& Info) {
                             return std::string(Info.index == 0 ? "Readme" : "Manual");
                         });

}  // namespace
