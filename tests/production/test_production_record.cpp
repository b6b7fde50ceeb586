#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CsvRecord.h"

namespace {

QByteArray Heading() { return TCsvRecord::Heading().join(',').toUtf8() + '\n'; }

void Write(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

QByteArray Read(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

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
    Write(Path, Whole + "t,COM3,PW433,1.0,00");
    TCsvRecord Record;
    ASSERT_TRUE(Record.Open(Path, true)) << Record.Error().toStdString();
    ASSERT_EQ(Record.Notices().size(), 1);
    EXPECT_TRUE(Record.Notices()[0].contains("\"t,COM3,PW433,1.0,00\""));
    EXPECT_EQ(Record.ProgrammedNodeIds(), std::vector<QString>{"0010"});
    ASSERT_EQ(Record.Add(0, Module("0011")), TRunRecord::TAdded::Recorded);
    const QByteArray After = Read(Path);
    EXPECT_TRUE(After.startsWith(Whole));
    EXPECT_EQ(After.count('\n'), 3);
    EXPECT_TRUE(After.endsWith(",COM3,PW433,1.0,0011,,ok,,,\n")) << After.toStdString();
}

TEST(RunRecord, AModuleLeftInHandBecomesItsRowAtTheNextOpening) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("run.csv");
    {
        TCsvRecord Record;
        ASSERT_TRUE(Record.Open(Path, false));
        ASSERT_TRUE(Record.NoteInHand(0, Module("0020"), {}));
        ASSERT_TRUE(Record.NoteInHand(1, Module("0021"), {}));
        ASSERT_EQ(Record.Add(1, Module("0021")), TRunRecord::TAdded::Recorded);
        // The run ends here without the row of station 0's module.
    }
    ASSERT_TRUE(QFile::exists(TCsvRecord::InHandPath(Path)));
    TCsvRecord Record;
    ASSERT_TRUE(Record.Open(Path, true));
    EXPECT_FALSE(QFile::exists(TCsvRecord::InHandPath(Path)));
    const QList<QByteArray> Lines = Read(Path).split('\n');
    ASSERT_EQ(Lines.size(), 4) << "heading, two rows, the end";
    EXPECT_TRUE(Lines[1].contains(",0021,,ok,"));
    EXPECT_TRUE(Lines[2].contains(",0020,,interrupted,")) << Lines[2].toStdString();
    EXPECT_TRUE(Lines[2].contains("write had been sent"));
    EXPECT_EQ(Record.ProgrammedNodeIds(), std::vector<QString>{"0021"})
        << "an interrupted module's id is not counted as programmed";
}

TEST(RunRecord, ALogOfAnotherHeadingIsNotAppendedTo) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("old.csv");
    const QByteArray Old = "time,model,version,node_id,outcome,detail\nt,PW433,1.0,0001,ok,\n";
    Write(Path, Old);
    TCsvRecord Record;
    EXPECT_FALSE(Record.Open(Path, false));
    EXPECT_TRUE(Record.Error().contains("another heading")) << Record.Error().toStdString();
    EXPECT_EQ(Read(Path), Old);
}
