// The record as a CSV log: one file for all stations, each row whole and synced to disk before
// its station goes on (a lock keeps the stations' rows apart).
//
// The in-hand notes are a companion file beside the log (<log>.inhand), replaced whole at each
// change. The opening of the log turns the notes a cut-short run left into rows (or hands them to
// the stations that settle them), and takes out a torn last row before anything is appended.
#pragma once

#include <QMutex>
#include <QStringList>
#include <map>
#include <vector>

#include "RunRecord.h"
#include "SyncedFile.h"

class TCsvRecord : public TRunRecord {
public:
    // The log's heading row.
    static QStringList Heading();
    static QString InHandPath(const QString& LogPath);

    // Opens (or creates) the log: repairs a torn last row, writes the rows of modules a cut-short
    // run left in hand, and with Resume reads what it shows as spent. False with Error().
    bool Open(const QString& Path, bool Resume);
    bool IsOpen() const { return FFile.IsOpen(); }
    // The opening failed on what the user gave (a missing or damaged log), not on the system.
    bool WrongInput() const { return FWrongInput; }
    // The notes a cut-short run left, not yet settled: a resumed run's storage finds their
    // allocations.
    std::vector<TLeftInHand>& LeftInHand() { return FLeft; }
    // What the opening found and set right, as sentences for the user.
    QStringList Notices() const { return FNotices; }

    // With Resume: what the log shows. Programmed ones count towards the run's --count; the
    // others (may hold) are only never given again.
    struct TSpent {
        std::vector<QString> ProgrammedIds, MayHoldIds;
        std::vector<int> ProgrammedRows, MayHoldRows;
    };
    const TSpent& Spent() const { return FSpent; }
    // Kept for the tests and the presenters that only want the programmed ones.
    std::vector<QString> ProgrammedNodeIds() const { return FSpent.ProgrammedIds; }
    std::vector<int> ProgrammedPlanRows() const { return FSpent.ProgrammedRows; }

    bool NoteInHand(int Slot, const TRecordRow& Row, const TModuleParams& Written) override;
    TAdded Add(int Slot, const TRecordRow& Row) override;
    std::optional<TLeftInHand> AdoptLeftInHand(int Slot, const QString& Port) override;
    void ForgetInHand(int Slot) override;
    QString Error() const override;

private:
    QByteArray Line(const QStringList& Fields) const;
    bool WriteRow(const QStringList& Fields);
    void FollowReplacement();
    bool WriteInHand();
    QByteArray NotesText() const;
    enum class TTail { Torn, WholeRow };  // what follows the log's last line end
    bool Repair(const QByteArray& Content, TTail Tail);
    // Every row of the log, or false naming the line that cannot be read.
    bool ReadWhole(const QByteArray& Content);
    void ReadSpent();
    bool ReadNotes(bool Resume);

    mutable QMutex FLock;
    QString FPath;
    TSyncedFile FFile;
    QByteArray FLineEnd = "\n";  // as the log's heading ends
    QString FError;
    bool FWrongInput = false;
    bool FHasHeading = false;  // the log as it was opened has its rows (a heading first)
    QStringList FNotices;
    std::vector<TRecordRow> FRows;       // as the log had them when it was opened
    QByteArray FOpened;                  // the log as this run found it, once opened
    std::vector<QByteArray> FWritten;    // the lines this run has added to it since
    std::vector<TLeftInHand> FLeft;      // notes a cut-short run left, for the stations to settle
    std::map<int, TLeftInHand> FInHand;  // the stations' notes
    TSpent FSpent;
};
