#include "TApplication.h"

#include <QFont>
#include <QMessageBox>
#include <exception>

#include "EmbeddedCjkFont.h"
#include "FormFaces.h"
#include "GroupBoxFrame.h"
#include "ProgramIcon.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(TITLE);
    setWindowIcon(ProgramIcon());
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
    struct Face {
        QString Name;
        const QStringList& StandIns;
        bool KeepsSubstitutes;
    };
    // A face that has become an alias of its stand-in needs no substitutes; a Latin face, which
    // merges other fonts in for characters it lacks, would otherwise be handed its fallbacks at
    // once, from a search through all fonts, instead of when a character is missing. The Chinese
    // faces keep theirs, which tell that the built font stands in for them (FormFonts.cpp).
    const Face faces[] = {
        {QStringLiteral("MS Sans Serif"), sans, false},
        {QStringLiteral("Tahoma"), sans, false},
        {QStringLiteral("MS Serif"), serif, false},
        {QStringLiteral("楷体_GB2312"), chinese, true},
        {QStringLiteral("新宋体"), chinese, true},
    };
    for (const Face& face : faces)
        if (!ResolveFormFace(face.Name, face.StandIns) || face.KeepsSubstitutes)
            QFont::insertSubstitutions(face.Name, face.StandIns);
    ResolveDefaultFace();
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
