// pelliwend-manual-pdf: turns the user manual (Markdown) into the PDF that HELP opens.
//   pelliwend-manual-pdf [--version V] [--icon PNG] [--date DATE] MANUAL.md OUTPUT.pdf
// With --date (as in a Debian changelog: "Thu, 24 Dec 2026 12:00:00 +0000") the same source and
// fonts give the same PDF byte for byte.
// Needs a GUI platform for fonts and pictures; at build time it runs under
// QT_QPA_PLATFORM=offscreen. A missing picture or icon gives a warning, not a failure, so a manual
// can be made before its screenshot exists.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHashSeed>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>

#include "ManualDocument.h"
#include "ManualPrinter.h"
#include "ManualStyle.h"
#include "PdfCreationDate.h"

namespace {

void Say(const QString& Text) {
    std::fprintf(stderr, "pelliwend-manual-pdf: %s\n", qPrintable(Text));
}

// The faces the manual is set in, as the fonts of this machine have them: a face that is missing
// would be replaced by another family or slanted by Qt, and the PDF would differ from machine to
// machine. On Debian they come with fonts-dejavu-core and fonts-dejavu-extra.
QStringList MissingFaces(const ManualStyle& Style) {
    struct Face {
        QString Family;
        bool Bold;
        bool Italic;
    };
    const Face Faces[] = {{Style.BodyFamily, false, false},   {Style.BodyFamily, true, false},
                          {Style.BodyFamily, false, true},    {Style.HeadingFamily, false, false},
                          {Style.HeadingFamily, true, false}, {Style.MonoFamily, false, false}};
    QStringList Missing;
    for (const Face& Wanted : Faces) {
        bool Found = false;
        for (const QString& Name : QFontDatabase::styles(Wanted.Family)) {
            Found = Found || (QFontDatabase::bold(Wanted.Family, Name) == Wanted.Bold &&
                              QFontDatabase::italic(Wanted.Family, Name) == Wanted.Italic);
        }
        if (!Found) {
            Missing << Wanted.Family + (Wanted.Bold ? QStringLiteral(" Bold") : QString()) +
                           (Wanted.Italic ? QStringLiteral(" Italic") : QString());
        }
    }
    return Missing;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's hashes decide the order in which the font subsets hold their glyphs; a seed of its own
    // for each run would give each run different bytes.
    QHashSeed::setDeterministicGlobalSeed();
    // Build machines often have no session: give Qt a private runtime folder instead of a warning.
    QTemporaryDir Runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && Runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    }
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QGuiApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelliwend-manual-pdf"));

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral("Turns the Pelliwend manual into a PDF."));
    Parser.addHelpOption();
    const QCommandLineOption VersionOption(QStringLiteral("version"),
                                           QStringLiteral("Version printed on the title page."),
                                           QStringLiteral("V"));
    const QCommandLineOption IconOption(QStringLiteral("icon"),
                                        QStringLiteral("Picture shown on the title page."),
                                        QStringLiteral("PNG"));
    const QCommandLineOption DateOption(
        QStringLiteral("date"),
        QStringLiteral("Creation date of the PDF (RFC 2822) instead of now."),
        QStringLiteral("DATE"));
    Parser.addOption(VersionOption);
    Parser.addOption(IconOption);
    Parser.addOption(DateOption);
    Parser.addPositionalArgument(QStringLiteral("manual"),
                                 QStringLiteral("The manual (Markdown)."));
    Parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("The PDF to write."));
    Parser.process(App);
    const QStringList Files = Parser.positionalArguments();
    if (Files.size() != 2) {
        Say(QStringLiteral("expected the manual and the output file"));
        return 2;
    }
    const QString Output = QFileInfo(Files[1]).absoluteFilePath();
    QDateTime Date;
    if (Parser.isSet(DateOption)) {
        Date = QDateTime::fromString(Parser.value(DateOption), Qt::RFC2822Date);
        if (!Date.isValid()) {
            Say(QStringLiteral("not a date: %1").arg(Parser.value(DateOption)));
            return 2;
        }
    }

    // The PDF is written beside its final name and moved there only when it is complete, so an
    // interrupted build never leaves a broken manual that looks up to date.
    const QString Partial = Output + QStringLiteral(".part");
    bool Written = false;
    QStringList Warnings;
    {
        QPdfWriter Writer(Partial);
        Writer.setPageSize(QPageSize(QPageSize::A4));
        Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        Writer.setResolution(1200);
        Writer.setCreator(QStringLiteral("pelliwend-manual-pdf"));

        const ManualStyle Style(Writer.resolution());
        ManualPrinter Printer(Style, Writer);
        ManualDocument Manual(Style, &Writer, Printer.BodySize());
        QString Error;
        if (!Manual.Load(Files[0], Error)) {
            Say(Error);
            QFile::remove(Partial);
            return 1;
        }
        Warnings = Manual.Warnings();
        for (const QString& Face : MissingFaces(Style)) {
            Warnings << QStringLiteral("the font %1 is not installed; the PDF gets a stand-in")
                            .arg(Face);
        }
        Writer.setTitle(Manual.Title());

        TitlePage Title;
        Title.Title =
            Manual.Title().isEmpty() ? QFileInfo(Files[0]).completeBaseName() : Manual.Title();
        Title.Abstract = Manual.Abstract();
        Title.Version = Parser.value(VersionOption);
        if (Parser.isSet(IconOption)) {
            Title.Icon = QImage(Parser.value(IconOption));
            if (Title.Icon.isNull()) {
                Warnings << QStringLiteral("icon %1 not found; the title page has none")
                                .arg(Parser.value(IconOption));
            }
        }
        Written = Printer.Print(Manual, Title, Error);
        if (!Written) Say(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Output), Error));
    }
    // The writer has closed the file at the end of its scope.
    if (Written && Date.isValid()) {
        QString Error;
        Written = SetPdfCreationDate(Partial, Date, Error);
        if (!Written) Say(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Output), Error));
    }
    for (const QString& Warning : Warnings) Say(QStringLiteral("warning: ") + Warning);
    if (!Written) {
        QFile::remove(Partial);
        return 1;
    }
    QFile::remove(Output);
    if (!QFile::rename(Partial, Output)) {
        Say(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(Output)));
        QFile::remove(Partial);
        return 1;
    }
    return 0;
}
