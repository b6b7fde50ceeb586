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

}  // namespace

void TfrmMain::btnHelpClick() {
    // A missing manual or a missing PDF viewer is not reported.
    OpenUrl(QUrl::fromLocalFile(HelpDocumentPath()));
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
