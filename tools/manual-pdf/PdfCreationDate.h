// The creation date in a PDF that QPdfWriter has written. Qt stamps the time of writing, so two
// builds of the same manual would differ; the build gives the date of the release instead.
#pragma once

#include <QDateTime>
#include <QString>

// Rewrites the file's /CreationDate to When (in UTC). The new date takes exactly the room of the
// old one, so the file's cross-reference offsets stay right. False with Error set when the file
// holds no such date or cannot be rewritten.
bool SetPdfCreationDate(const QString& Path, const QDateTime& When, QString& Error);
