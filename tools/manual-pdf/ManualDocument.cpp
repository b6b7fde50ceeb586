/*
 * Turns a Markdown file into a styled and paginated text document for a manual. Load reads the
 * file and runs a fixed series of passes over the one document held in FDocument: title and
 * abstract are lifted out, text, boxes and tables styled, pictures scaled, headings numbered, and
 * page breaks placed last. The passes pass information on through marks in the document itself,
 * such as heading levels, the box property and page break policies, and through the FHeadings
 * list. The page queries ask the layout of that document, so they need a Load that succeeded.
 */
#include "ManualDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

// Marks the one-cell tables this tool makes for code listings and notes, so that the styling of the
// Markdown tables leaves them alone.
constexpr int BoxProperty = QTextFormat::UserProperty + 1;
// Starts at 1 because BoxRuns uses 0 for a line that belongs in no box.
enum BoxKind { CodeBox = 1, NoteBox = 2 };

// Holds only until BoxRuns has run: it gives the boxed lines a fresh block format without these
// properties, so later passes ask InBox instead.
bool IsCodeLine(const QTextBlock& Block) {
    return Block.blockFormat().hasProperty(QTextFormat::BlockCodeFence) ||
           Block.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage);
}

// The presence of the property counts, not its value, so quotes of any depth match. Like the code
// marks, it is gone once the line is boxed.
bool IsNoteLine(const QTextBlock& Block) {
    return Block.blockFormat().hasProperty(QTextFormat::BlockQuoteLevel);
}

// Null for text outside tables: frameAt then gives the root frame, which is no QTextTable, and the
// cast fails.
QTextTable* TableOf(const QTextBlock& Block) {
    return qobject_cast<QTextTable*>(Block.document()->frameAt(Block.position()));
}

// True for listing and note lines after BoxRuns, false for the cells of Markdown tables, which
// carry no box property.
bool InBox(const QTextBlock& Block) {
    const QTextTable* Table = TableOf(Block);
    return Table && Table->format().hasProperty(BoxProperty);
}

// A picture is a character with an image format inside a paragraph, so it is found by walking the
// fragments.
bool HoldsPicture(const QTextBlock& Block) {
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
        if (It.fragment().charFormat().isImageFormat()) return true;
    }
    return false;
}

// Blank fragments do not count either way, so an italic caption with plain spaces around it still
// passes. A paragraph with no visible text gives false, not true.
bool AllItalic(const QTextBlock& Block) {
    bool Any = false;
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
        if (It.fragment().text().trimmed().isEmpty()) continue;
        if (!It.fragment().charFormat().fontItalic()) return false;
        Any = true;
    }
    return Any;
}

// A picture with a thin frame, so that a screenshot with a light background stands out from the
// page.
QImage Framed(const QImage& Picture, const QColor& Colour) {
    // A null picture is handed back as null, which is how PlacePictures learns that the file could
    // not be read. Otherwise the result is two pixels wider and higher, one for each side of the
    // frame, and transparent parts come out white.
    if (Picture.isNull()) return Picture;
    QImage Result(Picture.width() + 2, Picture.height() + 2, QImage::Format_ARGB32);
    Result.fill(Colour);
    QPainter Painter(&Result);
    Painter.fillRect(1, 1, Picture.width(), Picture.height(), Qt::white);
    Painter.drawImage(1, 1, Picture);
    return Result;
}

// A short paragraph that introduces what follows it, such as "The defaults:".
bool IsLeadIn(const QTextBlock& Block) {
    // Headings, list items and table cells do not count, and the trimmed text may have at most 119
    // characters, so a long paragraph that happens to end in a colon is treated as ordinary text.
    const QString Text = Block.text().trimmed();
    return !TableOf(Block) && !Block.textList() && Block.blockFormat().headingLevel() == 0 &&
           Text.endsWith(QLatin1Char(':')) && Text.size() < 120;
}

// Selects the text without the paragraph separator, so a character format set through the cursor
// stays within this block.
QTextCursor SelectBlock(const QTextBlock& Block) {
    QTextCursor Cursor(Block);
    Cursor.movePosition(QTextCursor::StartOfBlock);
    Cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return Cursor;
}

}  // namespace

// Nothing is read or laid out yet. Load gives Device to the layout, which measures with it, so the
// device has to outlive that use.
ManualDocument::ManualDocument(const ManualStyle& Style, QPaintDevice* Device, const QSizeF& Body)
    : FStyle(Style), FDevice(Device), FBody(Body) {}

// On an unreadable or blank file this returns false with the reason in Error, before FDocument is
// touched. A missing picture is no failure: it ends up in FWarnings and the result is still true.
bool ManualDocument::Load(const QString& MarkdownPath, QString& Error) {
    QFile File(MarkdownPath);
    if (!File.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("cannot read %1: %2").arg(MarkdownPath, File.errorString());
        return false;
    }
    const QString Text = QString::fromUtf8(File.readAll());
    if (Text.trimmed().isEmpty()) {
        Error = QStringLiteral("%1 holds no text").arg(MarkdownPath);
        return false;
    }

    // The paint device is set before the text comes in, so fonts are measured at the resolution of
    // the output and not of the screen. The margin is zero because FBody is the text area itself.
    FDocument = std::make_unique<QTextDocument>();
    FDocument->documentLayout()->setPaintDevice(FDevice);
    QFont Body(FStyle.BodyFamily);
    Body.setPointSizeF(FStyle.BodyPt);
    FDocument->setDefaultFont(Body);
    FDocument->setDocumentMargin(0);
    FDocument->setIndentWidth(FStyle.Fmt(16));
    FDocument->setMarkdown(Text, QTextDocument::MarkdownDialectGitHub);
    FDocument->setPageSize(FBody);

    // The order matters. The title goes first so that it is neither styled nor numbered.
    // StyleBlocks makes the boxes that StyleTables must skip. Page breaks depend on final heights,
    // so they follow everything that changes text, fonts or picture sizes. Tables come before
    // headings because KeepHeadingsWithText leaves alone a heading that already has a page break.
    TakeTitlePage();
    StyleBlocks();
    StyleTables();
    PlacePictures(QFileInfo(MarkdownPath).absolutePath());
    NumberHeadings();
    KeepTablesWhole();
    KeepHeadingsWithText();
    return true;
}

int ManualDocument::PageCount() const { return FDocument->pageCount(); }

// The distance from the top of the whole document, not of the page: page n, counted from 0, starts
// at n times the body height.
double ManualDocument::TopOf(const QTextBlock& Block) const {
    return FDocument->documentLayout()->blockBoundingRect(Block).top();
}

int ManualDocument::PageOf(const QTextBlock& Block) const {
    return static_cast<int>(std::floor((TopOf(Block) + 1) / FBody.height()));
}

// The first heading is the title and the paragraphs up to the first chapter are the abstract; both
// go to the title page instead of the body.
void ManualDocument::TakeTitlePage() {
    QTextBlock Block = FDocument->begin();
    while (Block.isValid() && Block.text().trimmed().isEmpty()) Block = Block.next();
    // Without a level 1 heading as the first visible text, title and abstract stay empty and the
    // body keeps all its text.
    if (!Block.isValid() || Block.blockFormat().headingLevel() != 1) return;
    FTitle = Block.text().trimmed();
    // A heading of any level ends the abstract, not just a chapter. Each paragraph that is not
    // blank becomes one entry.
    for (Block = Block.next(); Block.isValid() && Block.blockFormat().headingLevel() == 0;
         Block = Block.next()) {
        if (!Block.text().trimmed().isEmpty()) FAbstract << Block.text().trimmed();
    }
    // Removal waits until the texts have been copied. It ends right before the heading that was
    // found; if there is none, the whole document was title and abstract, and the body becomes
    // empty.
    QTextCursor Cursor(FDocument.get());
    Cursor.movePosition(QTextCursor::Start);
    if (Block.isValid()) {
        Cursor.setPosition(Block.position(), QTextCursor::KeepAnchor);
    } else {
        Cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    Cursor.removeSelectedText();
}

void ManualDocument::StyleHeading(QTextCursor& Cursor, int Level) {
    // Starts from the present block format because that holds the heading level, which
    // NumberHeadings and the page break passes still have to read.
    QTextBlockFormat Block = Cursor.blockFormat();
    QTextCharFormat Char;
    Char.setFontFamilies({FStyle.HeadingFamily});
    Char.setFontWeight(QFont::Bold);
    Char.setForeground(Level <= 3 ? FStyle.Accent : FStyle.Ink);
    if (Level <= 2) {
        Char.setFontPointSize(FStyle.ChapterPt);
        Block.setTopMargin(FStyle.Fmt(24));
        Block.setBottomMargin(FStyle.Fmt(10));
    } else if (Level == 3) {
        Char.setFontPointSize(FStyle.SectionPt);
        Block.setTopMargin(FStyle.Fmt(15));
        Block.setBottomMargin(FStyle.Fmt(5));
    } else {
        Char.setFontPointSize(FStyle.SubsectionPt);
        Block.setTopMargin(FStyle.Fmt(11));
        Block.setBottomMargin(FStyle.Fmt(3));
    }
    Block.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    Cursor.setBlockFormat(Block);
    // Replaced whole: the size adjustment that the Markdown reader gives headings would win over a
    // merged point size.
    SelectBlock(Cursor.block()).setCharFormat(Char);
}

// Code listings and notes (block quotes) become one-cell tables: a box with padding around the
// lines, which plain paragraphs cannot have. Works from the end so that earlier positions stay
// valid.
static void BoxRuns(QTextDocument& Document, const ManualStyle& Style) {
    struct Run {
        int Start, End;
        BoxKind Kind;
    };
    // Collects the runs first and changes the document afterwards, so that the walk over the
    // blocks is not disturbed by the tables being inserted.
    QList<Run> Runs;
    for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
        // Code is tested first, so a listing inside a quote gets a code box and splits the note
        // around it.
        const BoxKind Kind = IsCodeLine(Block) ? CodeBox : IsNoteLine(Block) ? NoteBox : BoxKind(0);
        if (!Kind || TableOf(Block)) continue;
        // The length of a block includes its separator, so End is the last cursor position within
        // the line. A block at 10 with length 5 ends at 14; when the next one of the same kind
        // starts at 15, it joins the run.
        const int End = Block.position() + Block.length() - 1;
        if (!Runs.isEmpty() && Runs.last().Kind == Kind &&
            Runs.last().End + 1 == Block.position()) {
            Runs.last().End = End;
        } else {
            Runs.append({Block.position(), End, Kind});
        }
    }
    std::reverse(Runs.begin(), Runs.end());
    for (const Run& Each : Runs) {
        QTextCursor Cursor(&Document);
        Cursor.setPosition(Each.Start);
        Cursor.setPosition(Each.End, QTextCursor::KeepAnchor);
        // The copy has to be taken before the text is removed. The paragraph left behind gets a
        // plain format, so it no longer counts as code or quote, and StyleBlocks can shrink it
        // like other empty paragraphs.
        const QTextDocumentFragment Lines = Cursor.selection();
        Cursor.removeSelectedText();
        Cursor.setBlockFormat(QTextBlockFormat());

        QTextTableFormat Box;
        Box.setProperty(BoxProperty, int(Each.Kind));
        Box.setBorderCollapse(true);
        Box.setBorder(0);
        Box.setCellSpacing(0);
        Box.setCellPadding(Style.Fmt(Each.Kind == CodeBox ? 6 : 7));
        Box.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        Box.setTopMargin(Style.Fmt(3));
        Box.setBottomMargin(Style.Fmt(9));
        QTextTable* Table = Cursor.insertTable(1, 1, Box);
        QTextTableCell Cell = Table->cellAt(0, 0);
        QTextTableCellFormat CellFormat = Cell.format().toTableCellFormat();
        CellFormat.setBackground(Each.Kind == CodeBox ? Style.CodeBackground
                                                      : QColor(0xEE, 0xF4, 0xFA));
        // The left border is the coloured bar of a note; the wider padding on that side keeps the
        // text clear of it.
        if (Each.Kind == NoteBox) {
            CellFormat.setLeftBorder(Style.Fmt(3));
            CellFormat.setLeftBorderBrush(Style.NoteBar);
            CellFormat.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            CellFormat.setLeftPadding(Style.Fmt(10));
        }
        Cell.setFormat(CellFormat);
        QTextCursor Inside = Cell.firstCursorPosition();
        Inside.insertFragment(Lines);

        // Visits the blocks from the first to the last position of the cell. Line.next() may
        // already lie outside the box, which the margin below uses to recognise the last line.
        for (QTextBlock Line = Cell.firstCursorPosition().block();
             Line.isValid() && Line.position() < Cell.lastPosition() + 1; Line = Line.next()) {
            QTextCursor At(Line);
            QTextBlockFormat Format;
            Format.setLineHeight(Each.Kind == CodeBox ? 112 : 118,
                                 QTextBlockFormat::ProportionalHeight);
            // Space goes between the paragraphs of a note but not after the last one, where it
            // would add to the cell padding.
            Format.setBottomMargin(
                Each.Kind == NoteBox && Line.next().position() <= Cell.lastPosition() ? Style.Fmt(4)
                                                                                      : 0);
            At.setBlockFormat(Format);
            if (Each.Kind == CodeBox) {
                QTextCharFormat Mono;
                Mono.setFontFamilies({Style.MonoFamily});
                Mono.setFontFixedPitch(true);
                Mono.setFontPointSize(Style.MonoPt);
                Mono.setForeground(Style.Ink);
                // Listings lose whatever character format they came with, while notes keep theirs,
                // so emphasis inside a note survives.
                SelectBlock(Line).setCharFormat(Mono);
            }
        }
    }
}

void ManualDocument::StyleBlocks() {
    // Has to come before the loop, which relies on InBox to tell box lines from other text.
    BoxRuns(*FDocument, FStyle);

    for (QTextBlock Block = FDocument->begin(); Block.isValid(); Block = Block.next()) {
        QTextCursor Cursor(Block);
        const int Level = Block.blockFormat().headingLevel();
        if (Level > 0) {
            StyleHeading(Cursor, Level);
            continue;
        }

        // Inline code in running text.
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Piece = It.fragment();
            QTextCharFormat Format = Piece.charFormat();
            // Applies to links in boxes and table cells too, and merging leaves their other
            // formatting in place.
            if (Format.isAnchor()) {
                QTextCursor Link(FDocument.get());
                Link.setPosition(Piece.position());
                Link.setPosition(Piece.position() + Piece.length(), QTextCursor::KeepAnchor);
                QTextCharFormat Colour;
                Colour.setForeground(FStyle.Accent);
                Link.mergeCharFormat(Colour);
            }
            // Box lines are left out because BoxRuns has already set the fonts of listings, and
            // code within a note would otherwise get a background of its own on top of the note's.
            if (!InBox(Block) && Format.fontFixedPitch()) {
                QTextCursor Code(FDocument.get());
                Code.setPosition(Piece.position());
                Code.setPosition(Piece.position() + Piece.length(), QTextCursor::KeepAnchor);
                QTextCharFormat Mono;
                Mono.setFontFamilies({FStyle.MonoFamily});
                Mono.setFontPointSize(FStyle.MonoPt + 0.5);
                Mono.setBackground(FStyle.CodeBackground);
                Code.mergeCharFormat(Mono);
            }
        }
        // Line height and margins of box lines were set in BoxRuns and would be overwritten below.
        if (InBox(Block)) continue;

        QTextBlockFormat Format = Block.blockFormat();
        if (Block.text().isEmpty() && !TableOf(Block)) {
            // The empty paragraphs the Markdown reader leaves around tables take no room.
            Format = QTextBlockFormat();
            Format.setLineHeight(1, QTextBlockFormat::FixedHeight);
        } else if (TableOf(Block)) {
            // Cell padding from StyleTables provides the space here, so paragraph margins would
            // only make the rows higher.
            Format.setTopMargin(0);
            Format.setBottomMargin(0);
            Format.setLineHeight(112, QTextBlockFormat::ProportionalHeight);
        } else if (Block.textList()) {
            Format.setTopMargin(0);
            Format.setBottomMargin(FStyle.Fmt(3.5));
            Format.setLineHeight(118, QTextBlockFormat::ProportionalHeight);
            const QTextBlock Next = Block.next();
            // The last item, or one followed by an item of a different list, gets the larger gap
            // of 8 in place of 3.5.
            if (!Next.isValid() || Next.textList() != Block.textList()) {
                Format.setBottomMargin(FStyle.Fmt(8));
            }
        } else {
            Format.setTopMargin(0);
            Format.setBottomMargin(FStyle.Fmt(7));
            Format.setLineHeight(118, QTextBlockFormat::ProportionalHeight);
        }
        Cursor.setBlockFormat(Format);
    }
}

void ManualDocument::StyleTables() {
    for (QTextFrame* Frame : FDocument->rootFrame()->childFrames()) {
        auto* Table = qobject_cast<QTextTable*>(Frame);
        // Boxes are tables as well, and without this test they would receive a header row and
        // rules.
        if (!Table || Table->format().hasProperty(BoxProperty)) continue;
        QTextTableFormat Format = Table->format();
        // Rules between the rows only, and a heavier one under the header row.
        Format.setBorderCollapse(true);
        Format.setBorder(0);
        Format.setCellSpacing(0);
        Format.setCellPadding(FStyle.Fmt(4));
        Format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Qt repeats header rows on each page that a split table continues on, which matters
        // because KeepTablesWhole lets long tables break.
        Format.setHeaderRowCount(1);
        Format.setTopMargin(FStyle.Fmt(2));
        Format.setBottomMargin(FStyle.Fmt(10));
        Table->setFormat(Format);
        for (int Row = 0; Row < Table->rows(); ++Row) {
            for (int Column = 0; Column < Table->columns(); ++Column) {
                QTextTableCell Cell = Table->cellAt(Row, Column);
                QTextTableCellFormat CellFormat = Cell.format().toTableCellFormat();
                CellFormat.setBottomBorder(FStyle.Fmt(Row == 0 ? 1.2 : 0.6));
                CellFormat.setBottomBorderBrush(Row == 0 ? FStyle.Accent : FStyle.Rule);
                CellFormat.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                if (Row == 0) CellFormat.setBackground(FStyle.TableHeader);
                Cell.setFormat(CellFormat);
            }
        }
        for (int Column = 0; Column < Table->columns(); ++Column) {
            QTextTableCell Cell = Table->cellAt(0, Column);
            QTextCursor Head = Cell.firstCursorPosition();
            // Covers all paragraphs of the header cell. The format is merged, so italics and link
            // colours in it remain.
            Head.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCharFormat Bold;
            Bold.setFontWeight(QFont::Bold);
            Bold.setFontFamilies({FStyle.HeadingFamily});
            Bold.setFontPointSize(FStyle.BodyPt - 1);
            Head.mergeCharFormat(Bold);
        }
    }
}

// Each picture is scaled to fit the text column and centred; a caption (an all-italic paragraph
// right after it) is set small and centred beneath. A picture that cannot be read leaves a visible
// note in its place and a warning, so that a manual is still made.
void ManualDocument::PlacePictures(const QString& BaseDir) {
    struct Found {
        int Position;
        QString Name;
    };
    QList<Found> Pictures;
    for (QTextBlock Block = FDocument->begin(); Block.isValid(); Block = Block.next()) {
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextCharFormat Format = It.fragment().charFormat();
            if (Format.isImageFormat()) {
                Pictures.append({It.fragment().position(), Format.toImageFormat().name()});
            }
        }
    }
    // Handled from the end because a note inserted for a missing picture is longer than the single
    // character it replaces and would shift the positions of the pictures after it.
    std::reverse(Pictures.begin(), Pictures.end());
    const double ScreenDpi = 96.0;  // the layout scales picture sizes from this to the device
    for (const Found& Each : Pictures) {
        const QUrl Url(Each.Name);
        // A file URL and an absolute path are used as they are; anything else is taken relative to
        // the folder of the Markdown file, so img/a.png beside /docs/manual.md becomes
        // /docs/img/a.png.
        const QString Path = Url.isLocalFile() ? Url.toLocalFile()
                             : QFileInfo(Each.Name).isAbsolute()
                                 ? Each.Name
                                 : QDir(BaseDir).filePath(Each.Name);
        const QImage Picture = Framed(QImage(Path), FStyle.Rule);
        QTextCursor Cursor(FDocument.get());
        Cursor.setPosition(Each.Position);
        // A picture takes up one character. Selecting it lets insertText replace it and
        // setCharFormat resize it.
        Cursor.setPosition(Each.Position + 1, QTextCursor::KeepAnchor);
        QTextBlockFormat Centred = Cursor.blockFormat();
        Centred.setAlignment(Qt::AlignHCenter);
        Centred.setTopMargin(FStyle.Fmt(4));
        Centred.setBottomMargin(FStyle.Fmt(4));
        // The proportional height refers to the line, which here is as tall as the picture; the
        // 118 percent of running text would leave a gap that grows with the picture.
        Centred.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
        Cursor.setBlockFormat(Centred);
        if (Picture.isNull()) {
            FWarnings << QStringLiteral(
                             "picture %1 not found; the manual shows a note in its place")
                             .arg(QDir::toNativeSeparators(Path));
            QTextCharFormat Note;
            Note.setFontItalic(true);
            Note.setForeground(FStyle.Muted);
            Cursor.insertText(QStringLiteral("[Picture not available: %1]").arg(Each.Name), Note);
            continue;
        }
        // Registered under the very name that the image format uses, so the layout finds the
        // framed picture and not the file on disk.
        FDocument->addResource(QTextDocument::ImageResource, QUrl(Each.Name), Picture);
        const double MaxWidth = FBody.width() * FStyle.PictureWidthShare;
        const double MaxHeight = FBody.height() * 0.62;
        // Sizes are worked out in device units. At a Dpi of 300, a picture 960 pixels wide becomes
        // 3000 units; if 2000 are allowed, the scale is 0.667 and the width 2000, which the
        // conversion below turns back into 640. The 1.0 in the minimum keeps small pictures from
        // being enlarged, and one scale for both sides keeps the proportions.
        double Width = Picture.width() * FStyle.Dpi / ScreenDpi;
        double Height = Picture.height() * FStyle.Dpi / ScreenDpi;
        const double Scale = std::min({1.0, MaxWidth / Width, MaxHeight / Height});
        Width *= Scale;
        Height *= Scale;
        QTextImageFormat Format = Cursor.charFormat().toImageFormat();
        Format.setName(Each.Name);
        Format.setWidth(Width * ScreenDpi / FStyle.Dpi);
        Format.setHeight(Height * ScreenDpi / FStyle.Dpi);
        Cursor.setCharFormat(Format);

        QTextBlock Caption = Cursor.block().next();
        // Steps over blank paragraphs, so a caption may be separated from its picture by empty
        // ones.
        while (Caption.isValid() && Caption.text().trimmed().isEmpty() && !HoldsPicture(Caption)) {
            Caption = Caption.next();
        }
        if (Caption.isValid() && AllItalic(Caption)) {
            QTextCursor At(Caption);
            QTextBlockFormat Under = Caption.blockFormat();
            Under.setAlignment(Qt::AlignHCenter);
            Under.setTopMargin(FStyle.Fmt(2));
            Under.setBottomMargin(FStyle.Fmt(12));
            At.setBlockFormat(Under);
            // Merged and not replaced, so the caption stays italic.
            QTextCharFormat Small;
            Small.setFontPointSize(FStyle.SmallPt + 0.5);
            Small.setForeground(FStyle.Muted);
            SelectBlock(Caption).mergeCharFormat(Small);
        }
    }
}

void ManualDocument::NumberHeadings() {
    int Chapter = 0, Section = 0;
    for (QTextBlock Block = FDocument->begin(); Block.isValid(); Block = Block.next()) {
        const int Level = Block.blockFormat().headingLevel();
        // A level 1 heading in the body gets no number and does not enter FHeadings, so
        // KeepHeadingsWithText passes it by as well.
        if (Level < 2) continue;
        QString Number;
        if (Level == 2) {
            Number = QString::number(++Chapter);
            // Sections start again in each chapter: a chapter, two sections and another chapter
            // become 1, 1.1, 1.2 and 2. Levels from 4 down get no number but are still recorded.
            Section = 0;
        } else if (Level == 3) {
            Number = QStringLiteral("%1.%2").arg(Chapter).arg(++Section);
        }
        if (!Number.isEmpty()) {
            QTextCursor Cursor(Block);
            Cursor.movePosition(QTextCursor::StartOfBlock);
            Cursor.insertText(Number + QStringLiteral("  "));
        }
        // Read after the insertion, so the recorded text includes the number.
        FHeadings.append({Level, Block.text().trimmed(), Block});
    }
}

// A heading never ends a page: when the first lines of what follows it would go to the next page,
// the heading goes there too.
void ManualDocument::KeepHeadingsWithText() {
    const double PageHeight = FBody.height();
    // Two and a half lines of body text at 118 percent line height, so a body size of 10 passes
    // 29.5 to Pt.
    const double Following = FStyle.Pt(FStyle.BodyPt * 1.18 * 2.5);
    for (const ManualHeading& Heading : FHeadings) {
        // A short lead-in such as "The defaults:" belongs with the heading and what it introduces.
        QTextBlock Next = Heading.Block.next();
        // Passes over the empty paragraphs that StyleBlocks shrank, but stops at table cells even
        // when they are empty, since a table is something the heading introduces.
        const auto Skip = [](QTextBlock Block) {
            while (Block.isValid() && Block.text().isEmpty() && !HoldsPicture(Block) &&
                   !TableOf(Block)) {
                Block = Block.next();
            }
            return Block;
        };
        Next = Skip(Next);
        while (Next.isValid() && IsLeadIn(Next)) Next = Skip(Next.next());
        if (!Next.isValid()) continue;
        const double Top = TopOf(Heading.Block);
        const int Page = static_cast<int>(std::floor(Top / PageHeight));
        if (Top - Page * PageHeight < FStyle.Pt(30)) continue;  // already at the top of a page
        if (Heading.Block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            continue;  // moved already, together with the table it introduces
        }
        // The layout is asked anew for each heading, in document order, so breaks set earlier in
        // this loop are already counted.
        const QRectF NextRect = FDocument->documentLayout()->blockBoundingRect(Next);
        // With pages 1000 high, a heading at 950 followed by a long paragraph at 980 and a
        // Following of 60 needs room down to 1040, which is page 1 and not 0, so the heading
        // moves. A paragraph only 15 high ends at 995, and the heading stays.
        const double NeedBottom = NextRect.top() + std::min(NextRect.height(), Following);
        if (static_cast<int>(std::floor(NeedBottom / PageHeight)) == Page) continue;
        QTextCursor Cursor(Heading.Block);
        // Only the break policy changes; level and margins are carried over from the existing
        // format.
        QTextBlockFormat Format = Heading.Block.blockFormat();
        Format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        Cursor.setBlockFormat(Format);
    }
}

// A table or listing shorter than half a page is not split: when it would cross a page boundary it
// moves to the next page, together with the headings and the lead-in right before it.
void ManualDocument::KeepTablesWhole() {
    const double PageHeight = FBody.height();
    QAbstractTextDocumentLayout* Layout = FDocument->documentLayout();
    // Boxes are not skipped here, so listings and notes are kept whole by the same rules as
    // Markdown tables. Positions are read afresh for each table because moving one shifts what
    // follows.
    for (QTextFrame* Frame : FDocument->rootFrame()->childFrames()) {
        auto* Table = qobject_cast<QTextTable*>(Frame);
        if (!Table) continue;
        const QRectF Rect = Layout->frameBoundingRect(Table);
        const int TopPage = static_cast<int>(std::floor(Rect.top() / PageHeight));
        // Without the subtraction, a table ending exactly on a page boundary would seem to reach
        // into the next page: a bottom of 1000 on pages 1000 high gives 999 and so page 0.
        const int BottomPage = static_cast<int>(std::floor((Rect.bottom() - 1) / PageHeight));
        if (TopPage == BottomPage || Rect.height() > PageHeight / 2) continue;

        QTextBlock Start;  // invalid: the table itself starts the group
        // Walks back from the table and keeps the earliest heading or lead-in in Start. Ordinary
        // text or another table ends the walk; empty paragraphs are passed over. For a heading,
        // then "The defaults:", then the table, Start is the heading.
        for (QTextBlock Before = Table->cellAt(0, 0).firstCursorPosition().block().previous();
             Before.isValid() && !TableOf(Before); Before = Before.previous()) {
            if (Before.text().isEmpty() && !HoldsPicture(Before)) continue;
            if (!IsLeadIn(Before) && Before.blockFormat().headingLevel() == 0) break;
            Start = Before;
        }
        // Measured from the start of the group, because that is what the break moves. A group
        // already near the top of a page would gain no room on the next one.
        const double StartTop = Start.isValid() ? TopOf(Start) : Rect.top();
        const int StartPage = static_cast<int>(std::floor(StartTop / PageHeight));
        if (StartTop - StartPage * PageHeight < FStyle.Pt(30)) continue;  // cannot get better
        // The break goes on the first paragraph of the group, so heading and table move together;
        // on the table itself it would leave its heading behind.
        if (Start.isValid()) {
            QTextBlockFormat Format = Start.blockFormat();
            Format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(Start).setBlockFormat(Format);
        } else {
            QTextTableFormat Format = Table->format();
            Format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            Table->setFormat(Format);
        }
    }
}
