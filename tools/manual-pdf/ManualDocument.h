// The manual as a laid-out text document: read from Markdown, styled for print, with its pictures
// placed, its chapters numbered and its headings kept on the page of the text that follows them.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "ManualStyle.h"

class QPaintDevice;

struct ManualHeading {
    int Level = 0;  // 2 for a chapter, 3 for a section, 4 for a subsection
    QString Text;   // with its number, as printed
    QTextBlock Block;
};

class ManualDocument {
public:
    // Body is the size of the text area of one page in Device's units.
    ManualDocument(const ManualStyle& Style, QPaintDevice* Device, const QSizeF& Body);

    // Reads the Markdown file; pictures are looked up relative to it. False with Error set when the
    // file cannot be read or holds no text.
    bool Load(const QString& MarkdownPath, QString& Error);

    QString Title() const { return FTitle; }            // the first top-level heading
    QStringList Abstract() const { return FAbstract; }  // the paragraphs between it and chapter 1
    QList<ManualHeading> Headings() const { return FHeadings; }
    QStringList Warnings() const { return FWarnings; }  // pictures that could not be used

    QTextDocument& Document() { return *FDocument; }
    int PageCount() const;
    int PageOf(const QTextBlock& Block) const;    // 0-based page of the block's first line
    double TopOf(const QTextBlock& Block) const;  // in document coordinates

private:
    void TakeTitlePage();
    void StyleBlocks();
    void StyleHeading(QTextCursor& Cursor, int Level);
    void StyleTables();
    void PlacePictures(const QString& BaseDir);
    void NumberHeadings();
    void KeepTablesWhole();
    void KeepHeadingsWithText();

    const ManualStyle& FStyle;
    QPaintDevice* FDevice;
    QSizeF FBody;
    std::unique_ptr<QTextDocument> FDocument;
    QString FTitle;
    QStringList FAbstract;
    QList<ManualHeading> FHeadings;
    QStringList FWarnings;
};
