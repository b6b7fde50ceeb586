// The package sets of scripts/setup (scripts/packages/): each names packages that apt can install
// here together, and the set that scripts/run installs holds none of the sets for testing or for
// cutting the CJK font, which a first run does not need.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace {

const QString SetsDir = QStringLiteral(PELLIWEND_PACKAGE_SETS);

// The packages of a set as scripts/setup reads them: the first word of each line, '#' to the end
// of the line a comment.
QStringList PackagesOf(const QString& Set) {
    QFile File(QDir(SetsDir).filePath(Set));
    if (!File.open(QIODevice::ReadOnly)) return {};
    QStringList Packages;
    for (QString Line : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
        Line = Line.section(QLatin1Char('#'), 0, 0).simplified();
        if (!Line.isEmpty()) Packages << Line.section(QLatin1Char(' '), 0, 0);
    }
    return Packages;
}

QStringList Sets() { return QDir(SetsDir).entryList(QDir::Files, QDir::Name); }

}  // namespace

TEST(PackageSets, EachNamesPackagesThatAptCanInstallTogether) {
    const QString AptGet = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
    if (AptGet.isEmpty()) GTEST_SKIP() << "no apt-get on this system";
    ASSERT_TRUE(Sets().contains(QStringLiteral("run"))) << SetsDir.toStdString();
    for (const QString& Set : Sets()) {
        SCOPED_TRACE(Set.toStdString());
        const QStringList Packages = PackagesOf(Set);
        ASSERT_FALSE(Packages.isEmpty());
        for (const QString& Package : Packages) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9][a-z0-9+.-]+$"))
                            .match(Package)
                            .hasMatch())
                << "not a package name: " << Package.toStdString();
        }
        // A simulation needs no root and changes nothing; it fails on an unknown name or on
        // packages that cannot be installed together.
        QProcess Simulate;
        Simulate.setProcessChannelMode(QProcess::MergedChannels);
        Simulate.start(AptGet, QStringList{QStringLiteral("-s"), QStringLiteral("-q"),
                                           QStringLiteral("install"),
                                           QStringLiteral("--no-install-recommends")} +
                                   Packages);
        ASSERT_TRUE(Simulate.waitForFinished(60000));
        EXPECT_EQ(Simulate.exitCode(), 0) << Simulate.readAll().toStdString();
    }
}

TEST(PackageSets, FirstRunSetHoldsNothingOfTheTestOrFontSets) {
    const QStringList Run = PackagesOf(QStringLiteral("run"));
    ASSERT_FALSE(Run.isEmpty());
    for (const QString& Other : {QStringLiteral("test"), QStringLiteral("font")}) {
        const QStringList Packages = PackagesOf(Other);
        ASSERT_FALSE(Packages.isEmpty()) << Other.toStdString();
        for (const QString& Package : Packages) {
            // fontconfig also makes the system font cache for running.
            if (Package == QStringLiteral("fontconfig")) continue;
            EXPECT_FALSE(Run.contains(Package))
                << Package.toStdString() << " of the set " << Other.toStdString();
        }
    }
}
