// The run's record: one CSV log for all stations, one row per module, each row whole and synced to
// disk before its station goes on. One writer for all stations (a lock keeps their rows apart).
//
// Before a station sends a module its write, the module is noted in a companion file beside the
// log (<log>.inhand), and the note is taken away once the module's row is in the log. A run cut
// short where no row could follow (SIGKILL, a power cut) so leaves the note behind, and the next
// opening of the log turns it into the module's row ("interrupted"): no module holds a node id
// without a row. The opening also finds a torn last row and takes it out before anything is
// appended.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "SyncedFile.h"

struct TRecordRow {
    QString Port;
    QString Model, Version;
    QString NodeId;  // given to the module
    int PlanRow = 0;
    QString Outcome;  // ok, verify failed, failed, no answer, interrupted, already programmed
    QString Detail;
    QString HeldNetId, HeldNodeId;  // what the module held before the write
};

class TRunRecord {
public:
    // The log's heading row.
    static QStringList Heading();
    static QString InHandPath(const QString& LogPath);

    // Opens (or creates) the log: repairs a torn last row, writes the rows of modules a cut-short
    // run left in hand, and with Resume reads what was programmed. False with Error().
    bool Open(const QString& Path, bool Resume);
    bool IsOpen() const { return FFile.IsOpen(); }
    QString Error() const { return FError; }
    // What the opening found and set right, as sentences for the user.
    QStringList Notices() const { return FNotices; }

    // With Resume: the node ids and plan rows of the modules the log records as programmed.
    std::vector<QString> ProgrammedNodeIds() const { return FProgrammedIds; }
    std::vector<int> ProgrammedPlanRows() const { return FProgrammedRows; }

    // Notes the module in hand of station Slot just before its write is sent.
    bool NoteInHand(int Slot, const TRecordRow& Row);
    // The module's row, synced; the station's note goes. False with Error() (the system's reason).
    bool Add(int Slot, const TRecordRow& Row);

private:
    bool WriteRow(const QStringList& Fields);
    bool WriteInHand();
    bool Repair(const QByteArray& Content);
    void ReadBack(const QByteArray& Content);

    mutable QMutex FLock;
    QString FPath;
    TSyncedFile FFile;
    QString FError;
    QStringList FNotices;
    std::map<int, TRecordRow> FInHand;
    std::vector<QString> FProgrammedIds;
    std::vector<int> FProgrammedRows;
};
