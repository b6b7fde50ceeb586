/*
 * Draws a document that is already laid out onto PDF pages in a single pass: title page, contents,
 * then slices of the document one text area high. The contents pages are counted before anything
 * is drawn, because the contents need the body's page numbers and the frames need the total. Body
 * slices and chapter rules are drawn in shifted document coordinates, the title page, contents and
 * frames in page coordinates. The methods share one painter and leave pen and font changed, so
 * each sets its own. The document must have been laid out for BodySize(), or slices and page
 * numbers won't match.
 */
#include "ManualPrinter.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

// Both are kept by reference and must outlive the printer. The style's Dpi has to equal the
// writer's resolution, since Mm and Pt results are used as writer units.
ManualPrinter::ManualPrinter(const ManualStyle& Style, QPdfWriter& Writer)
    : FStyle(Style), FWriter(Writer) {}

QSizeF ManualPrinter::BodySize() const {
    return QSizeF(FStyle.Mm(FStyle.PageWidthMm - FStyle.LeftMm - FStyle.RightMm),
                  FStyle.Mm(FStyle.PageHeightMm - FStyle.TopMm - FStyle.BottomMm));
}

double ManualPrinter::ContentsLineHeight(int Level) const {
    return FStyle.Pt(Level == 2 ? 22 : 16);
}

// Repeats the page breaks of PrintContents without drawing: heading space, line heights and
// overflow test must stay the same in both, or the body's page numbers go wrong. The default text
// area is 247 mm or about 700 pt high, so the first page takes 29 chapter lines (56 + 29 * 22 =
// 694) and a following one 31 (682). Without headings the result is still 1, as the contents page
// is printed anyway.
int ManualPrinter::ContentsPageCount(const ManualDocument& Manual) const {
    double Height = FStyle.Pt(56);  // the "Contents" heading
    int Pages = 1;
    for (const ManualHeading& Heading : Manual.Headings()) {
        if (Heading.Level > 3) continue;
        Height += ContentsLineHeight(Heading.Level);
        if (Height > BodySize().height()) {
            ++Pages;
            Height = ContentsLineHeight(Heading.Level);
        }
    }
    return Pages;
}

bool ManualPrinter::Print(ManualDocument& Manual, const TitlePage& Title, QString& Error) {
    QPainter Painter;
    if (!Painter.begin(&FWriter)) {
        Error = QStringLiteral("cannot write the PDF file");
        return false;
    }
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the screenshot sharp: without it pictures are stored as JPEG.
    Painter.setRenderHint(QPainter::LosslessImageRendering);
    // Page 1 is the title page and the contents start on page 2. One contents page and ten body
    // pages give FirstBodyPage 3 and a total of 12.
    const int FirstBodyPage = 2 + ContentsPageCount(Manual);
    const int TotalPages = FirstBodyPage - 1 + Manual.PageCount();

    PrintTitlePage(Painter, Title);
    // The painter begins on a first page of its own, so a new page is asked for before each later
    // part, which leaves no blank page at the end.
    FWriter.newPage();
    PrintContents(Painter, Manual, FirstBodyPage, TotalPages);
    for (int Index = 0; Index < Manual.PageCount(); ++Index) {
        FWriter.newPage();
        PrintBodyPage(Painter, Manual, Index, FirstBodyPage + Index, TotalPages, Title.Title);
    }
    if (!Painter.end()) {
        Error = QStringLiteral("writing the PDF file failed");
        return false;
    }
    return true;
}

// The size is set separately because the constructor takes whole points only and the style has
// sizes such as 10.5. Binding the font to the device makes its points scale with that device's
// resolution.
static QFont Font(const QString& Family, double Points, QPaintDevice* Device, bool Bold = false) {
    QFont Result(Family, -1, Bold ? QFont::Bold : QFont::Normal);
    Result.setPointSizeF(Points);
    return QFont(Result, Device);
}

void ManualPrinter::PrintTitlePage(QPainter& Painter, const TitlePage& Title) {
    const double Width = FStyle.Mm(FStyle.PageWidthMm);
    const double Left = FStyle.Mm(FStyle.LeftMm);
    const double TextWidth = Width - Left - FStyle.Mm(FStyle.RightMm);

    // A band of the accent colour across the top of the page.
    Painter.fillRect(QRectF(0, 0, Width, FStyle.Mm(18)), FStyle.Accent);

    double Y = FStyle.Mm(70);
    if (!Title.Icon.isNull()) {
        const double Side = FStyle.Mm(34);
        Painter.drawImage(QRectF((Width - Side) / 2, Y, Side, Side), Title.Icon);
        Y += Side + FStyle.Mm(14);
    } else {
        Y += FStyle.Mm(30);
    }

    Painter.setPen(FStyle.Accent);
    Painter.setFont(Font(FStyle.HeadingFamily, FStyle.TitlePt, &FWriter, true));
    QRectF Box(Left, Y, TextWidth, FStyle.Mm(40));
    QRectF Used;
    // Used receives the area the wrapped title takes, so what follows moves down with the number
    // of lines.
    Painter.drawText(Box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Title.Title, &Used);
    Y = Used.bottom() + FStyle.Mm(8);

    Painter.setPen(QPen(FStyle.Rule, FStyle.Pt(1)));
    Painter.drawLine(QPointF(Width / 2 - FStyle.Mm(30), Y), QPointF(Width / 2 + FStyle.Mm(30), Y));
    Y += FStyle.Mm(9);

    Painter.setPen(FStyle.Ink);
    Painter.setFont(Font(FStyle.BodyFamily, FStyle.BodyPt + 1.5, &FWriter));
    for (const QString& Paragraph : Title.Abstract) {
        const QRectF Area(Left + FStyle.Mm(12), Y, TextWidth - FStyle.Mm(24), FStyle.Mm(60));
        Painter.drawText(Area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Paragraph,
                         &Used);
        Y = Used.bottom() + FStyle.Mm(4);
    }

    if (!Title.Version.isEmpty()) {
        Painter.setPen(FStyle.Muted);
        Painter.setFont(Font(FStyle.HeadingFamily, FStyle.BodyPt + 1, &FWriter));
        const QRectF Area(Left, FStyle.Mm(FStyle.PageHeightMm - 45), TextWidth, FStyle.Mm(10));
        Painter.drawText(Area, Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Version %1").arg(Title.Version));
    }
}

void ManualPrinter::PrintContents(QPainter& Painter, const ManualDocument& Manual,
                                  int FirstBodyPage, int TotalPages) {
    const double Left = FStyle.Mm(FStyle.LeftMm);
    const double Top = FStyle.Mm(FStyle.TopMm);
    const QSizeF Body = BodySize();
    int Number = 2;

    Painter.setPen(FStyle.Accent);
    Painter.setFont(Font(FStyle.HeadingFamily, FStyle.ChapterPt + 3, &FWriter, true));
    Painter.drawText(QRectF(Left, Top, Body.width(), FStyle.Pt(40)), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Contents"));
    double Y = Top + FStyle.Pt(56);

    for (const ManualHeading& Heading : Manual.Headings()) {
        if (Heading.Level > 3) continue;
        const double LineHeight = ContentsLineHeight(Heading.Level);
        // The finished page gets its number before the break, and Number++ counts on for the new
        // one. The last page has no break after it, so its frame is printed after the loop.
        if (Y + LineHeight > Top + Body.height()) {
            PrintFrame(Painter, QString(), QString(), Number++, TotalPages);
            FWriter.newPage();
            Y = Top;
        }
        const bool Chapter = Heading.Level == 2;
        const double Indent = Chapter ? 0 : FStyle.Pt(22);
        const QFont EntryFont =
            Font(Chapter ? FStyle.HeadingFamily : FStyle.BodyFamily,
                 Chapter ? FStyle.BodyPt + 0.5 : FStyle.BodyPt, &FWriter, Chapter);
        const QFontMetricsF Metrics(EntryFont, &FWriter);
        const double Baseline = Y + LineHeight - FStyle.Pt(Chapter ? 6 : 4);
        const QString Page = QString::number(FirstBodyPage + Manual.PageOf(Heading.Block));
        const double PageWidth = Metrics.horizontalAdvance(Page);
        const double TextRight = Left + Body.width() - PageWidth - FStyle.Pt(8);
        const QString Text = Metrics.elidedText(Heading.Text, Qt::ElideRight,
                                                TextRight - Left - Indent - FStyle.Pt(8));

        Painter.setFont(EntryFont);
        Painter.setPen(Chapter ? FStyle.Accent : FStyle.Ink);
        Painter.drawText(QPointF(Left + Indent, Baseline), Text);
        Painter.drawText(QPointF(Left + Body.width() - PageWidth, Baseline), Page);

        // Dot leaders between the entry and its page number.
        const double DotsFrom = Left + Indent + Metrics.horizontalAdvance(Text) + FStyle.Pt(6);
        Painter.setPen(QPen(FStyle.Muted, FStyle.Pt(0.9), Qt::SolidLine, Qt::RoundCap));
        // Starting at a multiple of 4.5 pt from the page's left edge puts the dots of different
        // entries in the same columns: if DotsFrom is 100 pt, the first dot sits at 103.5 pt.
        for (double X = std::ceil(DotsFrom / FStyle.Pt(4.5)) * FStyle.Pt(4.5); X < TextRight;
             X += FStyle.Pt(4.5)) {
            Painter.drawPoint(QPointF(X, Baseline - FStyle.Pt(0.5)));
        }
        Y += LineHeight;
    }
    PrintFrame(Painter, QString(), QString(), Number, TotalPages);
}

void ManualPrinter::PrintBodyPage(QPainter& Painter, ManualDocument& Manual, int Index, int Number,
                                  int TotalPages, const QString& Title) {
    const QSizeF Body = BodySize();
    Painter.save();
    // Brings the slice into the text area: for Index 2 the shift is 26 - 2 * 247 = -468 mm, so
    // document heights 494 to 741 mm land at 26 to 273 mm on the page.
    Painter.translate(FStyle.Mm(FStyle.LeftMm), FStyle.Mm(FStyle.TopMm) - Index * Body.height());
    const QRectF View(0, Index * Body.height(), Body.width(), Body.height());
    // The first line of the next page starts right at this page's lower edge; a clip a little short
    // of it keeps viewers that round the clip outwards from showing a sliver of that line.
    Painter.setClipRect(View.adjusted(0, 0, 0, -FStyle.Pt(1.5)));
    QAbstractTextDocumentLayout::PaintContext Context;
    Context.clip = View;
    Context.palette.setColor(QPalette::Text, FStyle.Ink);
    Manual.Document().documentLayout()->draw(&Painter, Context);
    PrintChapterRules(Painter, Manual, Index);
    // Drops the shift and the clip, which would otherwise misplace and hide the frame in the
    // margins.
    Painter.restore();

    // The running head names the chapter that begins on this page, or else the one under way.
    QString Chapter;
    // Stopping at the first later chapter relies on headings in document order. With chapters
    // starting at Index 3 and 5, page 4 keeps the first name and page 5 takes the second; before
    // the first chapter the name stays empty.
    for (const ManualHeading& Heading : Manual.Headings()) {
        if (Heading.Level != 2) continue;
        const int Page = Manual.PageOf(Heading.Block);
        if (Page > Index) break;
        Chapter = Heading.Text;
        if (Page == Index) break;  // the first chapter that begins here names the page
    }
    PrintFrame(Painter, Title, Chapter, Number, TotalPages);
}

// A thin rule under every chapter heading on the page.
void ManualPrinter::PrintChapterRules(QPainter& Painter, ManualDocument& Manual, int Index) {
    // Runs while the painter is still shifted, so the block's document coordinates can be used as
    // they are.
    Painter.setPen(QPen(FStyle.Rule, FStyle.Pt(0.8)));
    for (const ManualHeading& Heading : Manual.Headings()) {
        if (Heading.Level != 2 || Manual.PageOf(Heading.Block) != Index) continue;
        const QRectF Rect = Manual.Document().documentLayout()->blockBoundingRect(Heading.Block);
        const double Y = Rect.bottom() + FStyle.Pt(3);
        Painter.drawLine(QPointF(0, Y), QPointF(BodySize().width(), Y));
    }
}

void ManualPrinter::PrintFrame(QPainter& Painter, const QString& Left, const QString& Right,
                               int Number, int TotalPages) {
    const double X0 = FStyle.Mm(FStyle.LeftMm);
    const double X1 = FStyle.Mm(FStyle.PageWidthMm - FStyle.RightMm);
    const QFont Small = Font(FStyle.HeadingFamily, FStyle.SmallPt, &FWriter);
    const QFontMetricsF Metrics(Small, &FWriter);
    Painter.setFont(Small);

    // Contents pages pass two empty strings and so get only the page number.
    if (!Left.isEmpty() || !Right.isEmpty()) {
        const double Head = FStyle.Mm(FStyle.HeadOffsetMm);
        Painter.setPen(FStyle.Muted);
        Painter.drawText(QPointF(X0, Head), Left);
        const QString Chapter =
            Metrics.elidedText(Right, Qt::ElideRight, (X1 - X0) / 2 - FStyle.Pt(10));
        Painter.drawText(QPointF(X1 - Metrics.horizontalAdvance(Chapter), Head), Chapter);
        Painter.setPen(QPen(FStyle.Rule, FStyle.Pt(0.5)));
        Painter.drawLine(QPointF(X0, Head + FStyle.Pt(4)), QPointF(X1, Head + FStyle.Pt(4)));
    }

    const QString Page = QStringLiteral("Page %1 of %2").arg(Number).arg(TotalPages);
    const double Foot = FStyle.Mm(FStyle.PageHeightMm - FStyle.FootOffsetMm);
    Painter.setPen(FStyle.Muted);
    // Centred on the text area, not the sheet: with margins of 24 and 22 mm the middle is at 106
    // mm, not 105.
    Painter.drawText(QPointF((X0 + X1 - Metrics.horizontalAdvance(Page)) / 2, Foot), Page);
}
