// Every option a program's --help lists (and, for pelliwend-cli, each command's) is in its manual
// page and in the user manual's chapters on it; every option the manual pages and the manual name
// is one that a program (or, in the manual, one of the build scripts) takes. An option added,
// renamed or dropped on one side only is caught here; so is an exit status of pelliwend-cli that
// its help, its page and the manual do not all tell.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString SourceDir = QStringLiteral(PELLIWEND_SOURCE_DIR);
const QString BinDir = QStringLiteral(PELLIWEND_BIN_DIR);

QString ReadText(const QString& Path) {
    QFile File(QDir(SourceDir).filePath(Path));
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

QString HelpOf(const QString& Program, const QStringList& Arguments = {}) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    P.setProcessEnvironment(Env);
    P.start(QDir(BinDir).filePath(Program), Arguments + QStringList{QStringLiteral("--help")});
    if (!P.waitForFinished(20000) || P.exitCode() != 0) return {};
    return QString::fromUtf8(P.readAll());
}

// The options of a help text: each line of its option tables starts with two blanks and the
// option's forms ("  -h, --help", "  --port <COMn>", "  -platform NAME").
QSet<QString> OptionsOfHelp(const QString& Help) {
    QSet<QString> Options;
    static const QRegularExpression Row(QStringLiteral("^  (-[-A-Za-z0-9]+(?:, -[-A-Za-z0-9]+)*)"));
    for (const QString& Line : Help.split(QLatin1Char('\n'))) {
        if (const auto M = Row.match(Line); M.hasMatch())
            for (const QString& Form : M.captured(1).split(QStringLiteral(", "))) Options << Form;
    }
    return Options;
}

struct Program {
    const char* Name;
    const char* ManPage;
    QStringList ManualChapters;  // the "## " chapters of the manual that tell its options
};

const QList<Program>& Programs() {
    static const QList<Program> List{
        {"pelliwend", "packaging/man/pelliwend.1", {QStringLiteral("Installing and starting")}},
        {"pelliwend-sim",
         "packaging/man/pelliwend-sim.1",
         {QStringLiteral("Trying Pelliwend with pelliwend-sim")}},
        {"pelliwend-cli",
         "packaging/man/pelliwend-cli.1",
         {QStringLiteral("Scripted and batch programming: pelliwend-cli"),
          QStringLiteral("Several benches on one run: the run's database")}},
        // The bench takes batch's options: the manual tells them there.
        {"pelliwend-bench",
         "packaging/man/pelliwend-bench.1",
         {QStringLiteral("The production bench: pelliwend-bench"),
          QStringLiteral("Scripted and batch programming: pelliwend-cli"),
          QStringLiteral("Several benches on one run: the run's database")}},
    };
    return List;
}

// The help of a program, and for pelliwend-cli that of every command it lists too.
QString WholeHelp(const QString& Name) {
    QString Help = HelpOf(Name);
    if (Name != QLatin1String("pelliwend-cli")) return Help;
    const QString Table = Help.section(QStringLiteral("Commands:\n"), 1).section("\n\n", 0, 0);
    static const QRegularExpression Command(QStringLiteral("^  ([a-z][a-z-]*)\\s"));
    for (const QString& Line : Table.split(QLatin1Char('\n')))
        if (const auto M = Command.match(Line); M.hasMatch()) Help += HelpOf(Name, {M.captured(1)});
    return Help;
}

// A chapter of the manual: from its "## " heading to the next.
QString ManualChapter(const QString& Manual, const QString& Title) {
    const int Start = Manual.indexOf(QStringLiteral("\n## ") + Title + QLatin1Char('\n'));
    if (Start < 0) return {};
    const int End = Manual.indexOf(QStringLiteral("\n## "), Start + 1);
    return Manual.mid(Start, End < 0 ? -1 : End - Start);
}

// Whether Text names Option as a whole word: "--help" is not found in "--help-all".
bool Names(const QString& Text, const QString& Option) {
    return QRegularExpression(QStringLiteral("(?<![A-Za-z0-9\\\\-])") +
                              QRegularExpression::escape(Option) +
                              QStringLiteral("(?![A-Za-z0-9]|\\\\?-[A-Za-z])"))
        .match(Text)
        .hasMatch();
}

QString InRoff(QString Option) { return Option.replace(QLatin1Char('-'), QStringLiteral("\\-")); }

// The options a manual page names, in roff ("\-\-port", "\-h"), each with the section it is in.
QList<std::pair<QString, QString>> OptionsOfManPage(const QString& Page) {
    QList<std::pair<QString, QString>> Options;
    QString Section;
    static const QRegularExpression Option(QStringLiteral(
        "(?<![A-Za-z0-9\\\\/])((?:\\\\-){1,2}[A-Za-z][A-Za-z0-9]*(?:\\\\-[A-Za-z0-9]+)*)"));
    static const QRegularExpression Font(QStringLiteral("\\\\f[BIRP]"));
    for (QString Line : Page.split(QLatin1Char('\n'))) {
        Line.remove(Font);
        if (Line.startsWith(QStringLiteral(".SH "))) Section = Line.mid(4).remove(QLatin1Char('"'));
        if (Line.startsWith(QStringLiteral(".TH "))) continue;
        for (auto It = Option.globalMatch(Line); It.hasNext();)
            Options << std::pair{
                It.next().captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-")), Section};
    }
    return Options;
}

class DocumentedOptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Helps = new QMap<QString, QString>;
        for (const Program& P : Programs()) {
            const QString Name = QString::fromLatin1(P.Name);
            (*Helps)[Name] = WholeHelp(Name);
        }
    }
    static void TearDownTestSuite() {
        delete Helps;
        Helps = nullptr;
    }
    static QString AllHelp() {
        QString All;
        for (const QString& Help : *Helps) All += Help;
        return All;
    }
    static QMap<QString, QString>* Helps;
};
QMap<QString, QString>* DocumentedOptions::Helps = nullptr;

TEST_F(DocumentedOptions, EveryOptionOfTheHelpIsInTheManualPageAndTheManual) {
    const QString Manual = ReadText(QStringLiteral("docs/manual.md"));
    ASSERT_FALSE(Manual.isEmpty());
    for (const Program& P : Programs()) {
        SCOPED_TRACE(P.Name);
        const QSet<QString> Options = OptionsOfHelp(Helps->value(QString::fromLatin1(P.Name)));
        ASSERT_TRUE(Options.contains(QStringLiteral("--help"))) << "no options read from its help";
        const QString Page = ReadText(QString::fromLatin1(P.ManPage));
        ASSERT_FALSE(Page.isEmpty()) << P.ManPage;
        QString Chapters;
        for (const QString& Title : P.ManualChapters) {
            const QString Chapter = ManualChapter(Manual, Title);
            EXPECT_FALSE(Chapter.isEmpty()) << "the manual has no chapter " << Title.toStdString();
            Chapters += Chapter;
        }
        for (const QString& Option : Options) {
            EXPECT_TRUE(Names(Page, InRoff(Option)))
                << P.ManPage << " leaves out " << Option.toStdString();
            // Short forms are the manual pages' business; the manual tells the long ones.
            const bool Short = !Option.startsWith(QStringLiteral("--")) && Option.size() == 2;
            if (Short) continue;
            EXPECT_TRUE(Names(Chapters, Option))
                << "the manual's chapters on " << P.Name << " leave out " << Option.toStdString();
        }
    }
}

TEST_F(DocumentedOptions, EveryOptionOfAManualPageIsTakenByItsProgram) {
    // Beyond the synopsis and the option lists a page may name another program's options
    // (pelliwend(1): "pelliwend-cli read --save").
    const QSet<QString> OwnSections{QStringLiteral("SYNOPSIS"), QStringLiteral("OPTIONS"),
                                    QStringLiteral("COMMANDS"), QStringLiteral("EXAMPLES")};
    const QString All = AllHelp();
    for (const Program& P : Programs()) {
        SCOPED_TRACE(P.ManPage);
        const QString Help = Helps->value(QString::fromLatin1(P.Name));
        const auto Options = OptionsOfManPage(ReadText(QString::fromLatin1(P.ManPage)));
        ASSERT_FALSE(Options.isEmpty());
        for (const auto& [Option, Section] : Options) {
            const bool Own = OwnSections.contains(Section);
            EXPECT_TRUE(Names(Own ? Help : All, Option))
                << "the page names " << Option.toStdString() << " in " << Section.toStdString()
                << ", which " << (Own ? P.Name : "no program") << " does not take";
        }
    }
}

TEST_F(DocumentedOptions, EveryOptionTheManualNamesIsTaken) {
    // Options outside the code blocks (which the examples test checks): a program's, or one of
    // the scripts' that the manual tells of (scripts/windows --sign).
    QString Takers = AllHelp();
    for (const QString& Script :
         QDir(QDir(SourceDir).filePath(QStringLiteral("scripts"))).entryList(QDir::Files))
        Takers += ReadText(QStringLiteral("scripts/") + Script);
    QString Prose;
    bool InBlock = false;
    for (const QString& Line :
         ReadText(QStringLiteral("docs/manual.md")).split(QLatin1Char('\n'))) {
        if (Line.trimmed().startsWith(QStringLiteral("```")))
            InBlock = !InBlock;
        else if (!InBlock)
            Prose += Line + QLatin1Char('\n');
    }
    static const QRegularExpression Option(
        QStringLiteral("(?<![A-Za-z0-9/-])(--[a-z][a-z0-9]*(?:-[a-z0-9]+)*)"));
    int Found = 0;
    for (auto It = Option.globalMatch(Prose); It.hasNext(); ++Found) {
        const QString Name = It.next().captured(1);
        EXPECT_TRUE(Names(Takers, Name))
            << "the manual names " << Name.toStdString() << ", which no program or script takes";
    }
    EXPECT_GT(Found, 50);
}

// What the pages say of -h, --help, --help-all, -v and --version holds: each that a help lists,
// the program's or a command's, prints and ends with status 0 (it does not start the program's
// work, nor take the option for a mistake).
TEST_F(DocumentedOptions, EveryHelpAndVersionOptionListedPrintsAndEnds) {
    const QSet<QString> Printing{QStringLiteral("-h"), QStringLiteral("--help"),
                                 QStringLiteral("--help-all"), QStringLiteral("-v"),
                                 QStringLiteral("--version")};
    for (const Program& P : Programs()) {
        const QString Name = QString::fromLatin1(P.Name);
        QList<QStringList> Commands{{}};
        if (Name == QLatin1String("pelliwend-cli"))
            for (const char* Command : {"ports", "write", "batch", "run"})
                Commands << QStringList{QString::fromLatin1(Command)};
        for (const QStringList& Command : Commands) {
            QStringList Own = OptionsOfHelp(HelpOf(Name, Command)).values();
            Own.sort();
            for (const QString& Option : Own) {
                if (!Printing.contains(Option)) continue;
                const std::string Call = (QStringList{Name} + Command + QStringList{Option})
                                             .join(QLatin1Char(' '))
                                             .toStdString();
                QProcess Run;
                Run.setProcessChannelMode(QProcess::MergedChannels);
                QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
                Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
                Run.setProcessEnvironment(Env);
                Run.start(QDir(BinDir).filePath(Name), Command + QStringList{Option});
                if (!Run.waitForFinished(10000)) {
                    Run.kill();
                    Run.waitForFinished();
                    ADD_FAILURE() << Call << " did not end: it took up its work instead";
                    continue;
                }
                const QString Out = QString::fromUtf8(Run.readAll());
                EXPECT_EQ(Run.exitCode(), 0) << Call << ":\n" << Out.toStdString();
                EXPECT_TRUE(Out.contains(Option.contains(QLatin1Char('h'))
                                             ? QStringLiteral("Usage:")
                                             : QStringLiteral("1.")))
                    << Call << ":\n"
                    << Out.toStdString();
            }
        }
    }
}

TEST_F(DocumentedOptions, TheCommandLineCompanionsExitStatusesAreThoseOfItsPageAndTheManual) {
    // "Exit status: 0 done, 1 the port ..., 3 batch stopped ..." at the end of its help.
    const QString Help = HelpOf(QStringLiteral("pelliwend-cli"));
    const QString Told = Help.section(QStringLiteral("Exit status:"), 1).simplified();
    QStringList InHelp;
    static const QRegularExpression Status(QStringLiteral("(?:^|, )(\\d) "));
    for (auto It = Status.globalMatch(Told); It.hasNext();) InHelp << It.next().captured(1);
    ASSERT_GE(InHelp.size(), 3) << Help.toStdString();

    QStringList InPage;
    const QString Page = ReadText(QStringLiteral("packaging/man/pelliwend-cli.1"));
    const QString Section =
        Page.section(QStringLiteral(".SH EXIT STATUS\n"), 1).section(".SH ", 0, 0);
    static const QRegularExpression PageEntry(QStringLiteral("^\\.B (\\d)$"),
                                              QRegularExpression::MultilineOption);
    for (auto It = PageEntry.globalMatch(Section); It.hasNext();) InPage << It.next().captured(1);

    QStringList InManual;
    const QString Manual = ReadText(QStringLiteral("docs/manual.md"));
    const QString Table = Manual.section(QStringLiteral("| Exit status | Meaning |"), 1)
                              .section(QStringLiteral("\n\n"), 0, 0);
    static const QRegularExpression ManualRow(QStringLiteral("^\\| (\\d) \\|"),
                                              QRegularExpression::MultilineOption);
    for (auto It = ManualRow.globalMatch(Table); It.hasNext();) InManual << It.next().captured(1);

    EXPECT_EQ(InPage.join(' ').toStdString(), InHelp.join(' ').toStdString())
        << "the manual page's EXIT STATUS";
    EXPECT_EQ(InManual.join(' ').toStdString(), InHelp.join(' ').toStdString())
        << "the manual's table of exit statuses";
}

}  // namespace
