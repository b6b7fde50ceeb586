#include "TApplication.h"

#include <QFont>
#include <QMessageBox>
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(TITLE);
    InstallFontSubstitutes();
}

void TApplication::InstallFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Serif"), {QStringLiteral("DejaVu Serif"),
                                                            QStringLiteral("Liberation Serif")});
    QFont::insertSubstitutions(
        QStringLiteral("楷体_GB2312"),
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    QFont::insertSubstitutions(QStringLiteral("新宋体"), {QStringLiteral("Noto Serif CJK SC"),
                                                          QStringLiteral("Noto Sans CJK SC"),
                                                          QStringLiteral("WenQuanYi Micro Hei")});
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& Error) {
        ShowErrorReport(QString::fromLocal8Bit(Error.what()));
    } catch (...) {
        ShowErrorReport(tr("An unknown error occurred."));
    }
    return false;
}

void TApplication::ShowErrorReport(const QString& Message) {
    QMessageBox box(QMessageBox::Critical, TITLE, Message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}
