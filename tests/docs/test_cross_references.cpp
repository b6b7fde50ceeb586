// The manual's headings that the manual itself (see "...") and README (the manual's "...") send a
// reader to are there under those titles, so that a renamed chapter leaves no reference behind;
// and README's layout table names every folder of the tree and of src/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString SourceDir = QStringLiteral(PELLIWEND_SOURCE_DIR);

QString ReadText(const QString& Path) {
    QFile File(QDir(SourceDir).filePath(Path));
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

QSet<QString> Headings(const QString& Markdown) {
    QSet<QString> Titles;
    static const QRegularExpression Heading(QStringLiteral("^#+ (.+)$"),
                                            QRegularExpression::MultilineOption);
    for (auto It = Heading.globalMatch(Markdown); It.hasNext();) Titles << It.next().captured(1);
    return Titles;
}

// The titles Pattern's groups catch, with line breaks inside them read as blanks.
QStringList Referenced(QString Text, const QString& Pattern) {
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QStringList Titles;
    const QRegularExpression Reference(Pattern);
    for (auto It = Reference.globalMatch(Text); It.hasNext();) {
        const auto Match = It.next();
        for (int Group = 1; Group <= Match.lastCapturedIndex(); ++Group)
            if (!Match.captured(Group).isEmpty()) Titles << Match.captured(Group);
    }
    return Titles;
}

TEST(CrossReferences, EveryChapterTheManualAndReadmeNameIsInTheManual) {
    const QString Manual = ReadText(QStringLiteral("docs/manual.md"));
    const QSet<QString> Titles = Headings(Manual);
    ASSERT_GT(Titles.size(), 20);

    const QStringList FromManual = Referenced(Manual, QStringLiteral("\\bsee \"([^\"]+)\""));
    EXPECT_GT(FromManual.size(), 10);
    for (const QString& Title : FromManual)
        EXPECT_TRUE(Titles.contains(Title)) << "the manual says see \"" << Title.toStdString()
                                            << "\", which is none of its headings";

    const QStringList FromReadme = Referenced(
        ReadText(QStringLiteral("README.md")),
        QStringLiteral("the manual's (?:chapters? )?\"([^\"]+)\"(?: and \"([^\"]+)\")?"));
    EXPECT_GE(FromReadme.size(), 3);
    for (const QString& Title : FromReadme)
        EXPECT_TRUE(Titles.contains(Title)) << "README names the manual's \"" << Title.toStdString()
                                            << "\", which is none of its headings";
}

TEST(CrossReferences, ReadmesLayoutNamesEveryFolder) {
    const QString Readme = ReadText(QStringLiteral("README.md"));
    const QString Layout = Readme.section(QStringLiteral("\n## Layout\n"), 1);
    ASSERT_FALSE(Layout.isEmpty());
    QStringList Folders;
    const QDir Root(SourceDir);
    for (const QString& Name : Root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        // The build folders the scripts make; src/ has a row for each of its folders.
        if (!Name.startsWith(QLatin1String(".git")) && !Name.startsWith(QLatin1String("build")) &&
            Name != QLatin1String("src"))
            Folders << Name + QLatin1Char('/');
    for (const QString& Name :
         QDir(Root.filePath(QStringLiteral("src"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        Folders << QStringLiteral("src/") + Name + QLatin1Char('/');
    ASSERT_GT(Folders.size(), 12);
    for (const QString& Folder : Folders)
        EXPECT_TRUE(Layout.contains(QStringLiteral("| `") + Folder + QStringLiteral("` |")))
            << "README's layout leaves out " << Folder.toStdString();
}

}  // namespace
