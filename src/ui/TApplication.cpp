#include "TApplication.h"

#include <QFont>
#include <QMessageBox>
#include <exception>
#include <utility>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"
#include "GroupBoxFrame.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(TITLE);
    InstallFontSubstitutes();
    PreloadGroupBoxFrame();
}

void TApplication::InstallFontSubstitutes() {
    // Both Chinese faces come from one CJK family: a second one would mean opening and mapping
    // another font file of some 20 MB at every start.
    QStringList chinese{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                        QStringLiteral("Noto Serif CJK SC")};
    // First the font made for the window's own texts, which spares the start that collection.
    if (const QString embedded = InstallEmbeddedCjkFont(); !embedded.isEmpty())
        chinese.prepend(embedded);
    const QStringList sans{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    const QStringList serif{QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")};
    const std::pair<QString, QStringList> faces[] = {
        {QStringLiteral("MS Sans Serif"), sans}, {QStringLiteral("Tahoma"), sans},
        {QStringLiteral("MS Serif"), serif},     {QStringLiteral("楷体_GB2312"), chinese},
        {QStringLiteral("新宋体"), chinese},
    };
    for (const auto& [name, standIns] : faces) {
        QFont::insertSubstitutions(name, standIns);
        ResolveFormFace(name, standIns);
    }
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ReportCurrentException();
    }
    return false;
}

void TApplication::ReportCurrentException() {
    try {
        throw;
    } catch (const std::exception& Error) {
        ShowErrorReport(QString::fromLocal8Bit(Error.what()));
    } catch (...) {
        ShowErrorReport(tr("An unknown error occurred."));
    }
}

void TApplication::ShowErrorReport(const QString& Message) {
    QMessageBox box(QMessageBox::Critical, TITLE, Message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}
