// HELP and the two web links: both hand their target to the system through OpenUrl.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

#include "MakerData.h"
#include "ReportingErrors.h"
#include "UMainForm.h"
#include "UrlOpener.h"

namespace {

// The manual is the program file with ".pdf" in place of its extension (pelliwend.exe ->
// pelliwend.pdf). Programs on Linux and similar systems have no extension, so ".pdf" is appended
// there; a dot in such a name is part of the name.
QString HelpDocumentPath() {
    const QString Program = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
    const QFileInfo Info(Program);
    return Info.absoluteDir().filePath(Info.completeBaseName() + QStringLiteral(".pdf"));
#else
    return Program + QStringLiteral(".pdf");
#endif
}

// Where the manual is, for a message: the system's own separators, and a place to break the line
// after each of them (a zero-width space), since a path has no blanks to wrap at.
QString PathForMessage(const QString& Path) {
    QString Shown = QDir::toNativeSeparators(Path);
    Shown.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    return Shown;
}

}  // namespace

void TfrmMain::btnHelpClick() {
    // When no program takes the manual (none for PDF files, or the file is missing), the user is
    // told where it is or belongs, to open it some other way.
    const QString Path = HelpDocumentPath();
    if (OpenUrl(QUrl::fromLocalFile(Path))) return;
    const QString Where = PathForMessage(Path);
    const QString Text = QFileInfo::exists(Path)
                             ? QStringLiteral("No program could open the manual:\n%1").arg(Where)
                             : QStringLiteral("The manual is missing:\n%1").arg(Where);
    // HELP also works while an exchange waits; its message comes once the exchange is over.
    WhenIdle([this, Text] { ShowMsg(Text); });
}

QUrl TfrmMain::WebPageUrl(const QString& Address) {
    // fromUserInput gives a bare host name its scheme ("www.example.com" ->
    // http://www.example.com).
    return QUrl::fromUserInput(Address);
}

void TfrmMain::OpenWebPage(const QString& Address) {
    if (!OpenUrl(WebPageUrl(Address))) {
        throw std::runtime_error(QStringLiteral("Could not open the web page %1 in a browser.")
                                     .arg(Address)
                                     .toStdString());
    }
}

void TfrmMain::Label14Click() {
    ReportingErrors([this] { OpenWebPage(MakerWebAddress); });
}

void TfrmMain::Label23Click() {
    ReportingErrors([this] { OpenWebPage(MakerShopAddress); });
}
