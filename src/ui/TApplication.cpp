#include "TApplication.h"

#include <QFont>
#include <QMessageBox>
#include <exception>

#include "EmbeddedCjkFont.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(TITLE);
    InstallFontSubstitutes();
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
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Serif"), serif);
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), chinese);
    QFont::insertSubstitutions(QStringLiteral("新宋体"), chinese);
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
