/*
 * Checks the CSV log of a production run, above all what it holds after a run that was cut short.
 * A module is noted with NoteInHand before it is written, and Add then appends its row and takes
 * the note away. The next Open takes in the rows and the notes still there, so an id that may be
 * in a module isn't given again. The tests read and write the files directly as well, so they see
 * the bytes on disk and not only what the record tells of them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CsvRecord.h"

namespace {

// Built from the record's own column list, so the logs written by hand here go on matching it when
// a column is added.
QByteArray Heading() { return TCsvRecord::Heading().join(',').toUtf8() + '\n'; }

// Replaces what the file held. The file closes as the function ends, so the record opened next
// finds all the bytes.
void Write(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

// A file that can't be opened reads as empty, which then fails the caller's comparison.
QByteArray Read(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The port matters: a note left by such a module can be adopted only by a station on COM3.
TRecordRow Module(const QString& NodeId, TModuleOutcome Outcome = TModuleOutcome::Ok) {
    TRecordRow Row;
    Row.Port = "COM3";
    Row.Model = "PW433";
    Row.Version = "1.0";
    Row.NodeId = NodeId;
    Row.Outcome = Outcome;
    return Row;
}

}  // namespace

TEST(RunRecord, ATornLastRowIsTakenOutBeforeAnythingIsAppended) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("run.csv");
    const QByteArray Whole = Heading() + "t,COM3,PW433,1.0,0010,,ok,,00000000,0000\n";
    // The second row breaks off inside its node id and has no line end, as after a power cut in
    // the middle of a write.
    Write(Path, Whole + "t,COM3,PW433,1.0,00");
    TCsvRecord Record;
    ASSERT_TRUE(Record.Open(Path, true)) << Record.Error().toStdString();
    ASSERT_EQ(Record.Notices().size(), 1);
    EXPECT_TRUE(Record.Notices()[0].contains("\"t,COM3,PW433,1.0,00\""));
    // The torn row's "00" must not count as an id; only the whole row does.
    EXPECT_EQ(Record.ProgrammedNodeIds(), std::vector<QString>{"0010"});
    ASSERT_EQ(Record.Add(0, Module("0011")), TRunRecord::TAdded::Recorded);
    const QByteArray After = Read(Path);
    EXPECT_TRUE(After.startsWith(Whole));
    // Three line ends are the heading, the whole row and the new one. Had the torn piece stayed,
    // the new row would have been joined to it.
    EXPECT_EQ(After.count('\n'), 3);
    EXPECT_TRUE(After.endsWith(",COM3,PW433,1.0,0011,,ok,,,\n")) << After.toStdString();
}

// A run cut short between a write and its row leaves the note: a resumed run spends its id and
// hands the note to the station on its port; a new run on the log records it as "may hold".
TEST(RunRecord, AModuleLeftInHandSpendsItsIdAtTheNextOpening) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("run.csv");
    // Makes a run of two stations that dies halfway. Station 1's module gets its row and so loses
    // its note, while station 0's note stays. The record is destroyed on return, which lets go of
    // the log for the next one to open it.
    const auto CutShort = [&] {
        TCsvRecord Record;
        ASSERT_TRUE(Record.Open(Path, false));
        TModuleParams Written{};
        // The second byte of the block's id is its low one, so this is 0020, the same id as in the
        // row.
        Written.NodeID[1] = 0x20;
        ASSERT_TRUE(Record.NoteInHand(0, Module("0020"), Written));
        ASSERT_TRUE(Record.NoteInHand(1, Module("0021"), {}));
        ASSERT_EQ(Record.Add(1, Module("0021")), TRunRecord::TAdded::Recorded);
        // The run ends here without the row of station 0's module.
    };
    CutShort();
    ASSERT_TRUE(QFile::exists(TCsvRecord::InHandPath(Path)));
    {
        TCsvRecord Record;
        ASSERT_TRUE(Record.Open(Path, true)) << Record.Error().toStdString();
        EXPECT_EQ(Record.ProgrammedNodeIds(), std::vector<QString>{"0021"});
        EXPECT_EQ(Record.Spent().MayHoldIds, std::vector<QString>{"0020"})
            << "the noted module's id is spent";
        // Notes go by port, not by station number: station 0 left this one but is on another port
        // now, and station 2, on COM3, gets it.
        EXPECT_FALSE(Record.AdoptLeftInHand(0, "COM9")) << "the note is for COM3's station";
        const std::optional<TLeftInHand> Left = Record.AdoptLeftInHand(2, "COM3");
        ASSERT_TRUE(Left);
        EXPECT_EQ(Left->Row.NodeId, "0020");
        ASSERT_TRUE(Left->Written) << "the note keeps the block its write carried";
        EXPECT_EQ(Left->Written->NodeID[1], 0x20);
        EXPECT_TRUE(QFile::exists(TCsvRecord::InHandPath(Path))) << "kept until its row is in";
        // The station that adopted the note settles it under its own number, 2, and only this row
        // takes the note away.
        TRecordRow Settled = Module("0020", TModuleOutcome::MayHold);
        ASSERT_EQ(Record.Add(2, Settled), TRunRecord::TAdded::Recorded);
        EXPECT_FALSE(QFile::exists(TCsvRecord::InHandPath(Path)));
    }
    // Starts over with no log, so the second half sees only what its own cut-short run leaves.
    QFile::remove(Path);
    CutShort();
    TCsvRecord Record;
    ASSERT_TRUE(Record.Open(Path, false));
    EXPECT_FALSE(QFile::exists(TCsvRecord::InHandPath(Path)));
    const QList<QByteArray> Lines = Read(Path).split('\n');
    // The text ends with a line end, so the split gives an empty fourth part. 0021 was added by
    // the run itself and 0020 only at this opening, hence their order.
    ASSERT_EQ(Lines.size(), 4) << "heading, two rows, the end";
    EXPECT_TRUE(Lines[1].contains(",0021,,ok,"));
    EXPECT_TRUE(Lines[2].contains(",0020,,may hold,")) << Lines[2].toStdString();
}

TEST(RunRecord, ALogOfAnotherHeadingIsNotAppendedTo) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("old.csv");
    // An older layout with fewer columns. Rows of the present layout below this heading would put
    // values under the wrong names, so the log is refused and must stay as it was, byte for byte.
    const QByteArray Old = "time,model,version,node_id,outcome,detail\nt,PW433,1.0,0001,ok,\n";
    Write(Path, Old);
    TCsvRecord Record;
    EXPECT_FALSE(Record.Open(Path, false));
    EXPECT_TRUE(Record.Error().contains("another heading")) << Record.Error().toStdString();
    EXPECT_EQ(Read(Path), Old);
}

// What must be on disk before a station goes on: the new log's name, the note before the write
// (its file and its name), the row before "ok" is told, and the note's going.
TEST(RunRecord, EachStepIsSyncedBeforeItReturns) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("run.csv");
    TCsvRecord Record;
    // The counters belong to the class and run on over all records, so only the differences
    // between two readings mean anything.
    const TSyncedFile::TSyncs Start = TSyncedFile::Syncs();
    ASSERT_TRUE(Record.Open(Path, false));
    const TSyncedFile::TSyncs Opened = TSyncedFile::Syncs();
    EXPECT_EQ(Opened.Folders - Start.Folders, 1) << "the new log's folder";
    EXPECT_EQ(Opened.Files - Start.Files, 1) << "the heading";
    ASSERT_TRUE(Record.NoteInHand(0, Module("0030"), {}));
    const TSyncedFile::TSyncs Noted = TSyncedFile::Syncs();
    EXPECT_EQ(Noted.Files - Opened.Files, 1) << "the note";
    EXPECT_EQ(Noted.Folders - Opened.Folders, 1) << "the note's name in place";
    ASSERT_EQ(Record.Add(0, Module("0030")), TRunRecord::TAdded::Recorded);
    const TSyncedFile::TSyncs Added = TSyncedFile::Syncs();
    EXPECT_EQ(Added.Files - Noted.Files, 1) << "the row";
    EXPECT_EQ(Added.Folders - Noted.Folders, 1) << "the note's going";
}

TEST(RunRecord, ALogIsHeldByOneRecordAtATime) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("run.csv");
    // Stays open to the end of the test, as its lifetime is what holds the log.
    TCsvRecord First;
    ASSERT_TRUE(First.Open(Path, false));
    TCsvRecord Second;
    EXPECT_FALSE(Second.Open(Path, true));
    EXPECT_TRUE(Second.Error().contains("held by another run")) << Second.Error().toStdString();
    // A log in use is told apart from wrong input.
    EXPECT_FALSE(Second.WrongInput());
}
