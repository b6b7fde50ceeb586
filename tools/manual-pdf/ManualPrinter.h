// Prints a laid-out manual into a PDF: a title page, the contents with page numbers, then the body
// pages, each under a running head with the manual's title and chapter and above its page number.
#pragma once

#include <QImage>
#include <QString>

#include "ManualDocument.h"
#include "ManualStyle.h"

class QPainter;
class QPdfWriter;

struct TitlePage {
    QString Title;
    QStringList Abstract;
    QString Version;  // printed as "Version <Version>" when set
    QImage Icon;      // left out when null
};

class ManualPrinter {
public:
    ManualPrinter(const ManualStyle& Style, QPdfWriter& Writer);

    // The text area of a body page in the writer's units; lay the document out for this size.
    QSizeF BodySize() const;

    // False with Error set when the PDF cannot be written.
    bool Print(ManualDocument& Manual, const TitlePage& Title, QString& Error);

private:
    int ContentsPageCount(const ManualDocument& Manual) const;
    void PrintTitlePage(QPainter& Painter, const TitlePage& Title);
    void PrintContents(QPainter& Painter, const ManualDocument& Manual, int FirstBodyPage,
                       int TotalPages);
    void PrintBodyPage(QPainter& Painter, ManualDocument& Manual, int Index, int Number,
                       int TotalPages, const QString& Title);
    void PrintChapterRules(QPainter& Painter, ManualDocument& Manual, int Index);
    void PrintFrame(QPainter& Painter, const QString& Left, const QString& Right, int Number,
                    int TotalPages);
    double ContentsLineHeight(int Level) const;

    const ManualStyle& FStyle;
    QPdfWriter& FWriter;
};
