// The batch's record: one CSV row per module, appended and flushed as each module is finished, so
// that a run cut short loses nothing. A new or empty file gets the heading row first.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

class TBatchLog {
public:
    // False, with Error(), when the file cannot be opened for appending.
    bool Open(const QString& Path);
    bool IsOpen() const { return FFile.isOpen(); }
    // time, model, version, node id, outcome, detail; false when the row could not be written.
    bool Add(const QString& Model, const QString& Version, const QString& NodeId,
             const QString& Outcome, const QString& Detail);
    QString Error() const;

    static QString Field(const QString& Text);  // quoted when it holds , " or a line break

private:
    bool WriteRow(const QStringList& Fields);
    QFile FFile;
};
