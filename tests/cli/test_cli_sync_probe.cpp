// What batch has on disk, and when: the log's folder is synced once the log is made; the note of
// the module in hand is synced and in place (its folder synced after the rename) before its write
// goes on the line; and the module's row is synced before the console tells "ok". Seen
// from outside, as the system calls of the running program (strace), in the order they were made.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

#include "CliRun.h"
#include "SimProcess.h"

namespace sync_probe {

// One system call of the trace: its name, the path of its first descriptor (strace -y) and the
// rest of its line.
struct TCall {
    QString Name, Path, Text;
};

std::vector<TCall> ReadTrace(const QString& Path) {
    static const QRegularExpression Call(
        QStringLiteral("^(?:\\d+ +)?(\\w+)\\((?:-?\\d+<([^>]*)>)?(.*)$"));
    std::vector<TCall> Calls;
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return Calls;
    for (const QByteArray& Line : File.readAll().split('\n')) {
        const QRegularExpressionMatch Match = Call.match(QString::fromLatin1(Line));
        if (Match.hasMatch())
            Calls.push_back({Match.captured(1), Match.captured(2), Match.captured(3)});
    }
    return Calls;
}

// The first call at or after From that Matches; Calls.size() when there is none.
std::size_t Find(const std::vector<TCall>& Calls, std::size_t From,
                 const std::function<bool(const TCall&)>& Matches) {
    for (std::size_t i = From; i < Calls.size(); ++i)
        if (Matches(Calls[i])) return i;
    return Calls.size();
}

bool IsSync(const TCall& C) { return C.Name == "fsync" || C.Name == "fdatasync"; }

}  // namespace sync_probe

TEST(CliSyncProbe, TheNoteIsOnDiskBeforeTheWriteAndTheRowBeforeOkIsTold) {
    using namespace sync_probe;
    const QString Strace = QStandardPaths::findExecutable("strace");
    if (Strace.isEmpty()) GTEST_SKIP() << "strace is not installed (scripts/packages/test)";
    TempPorts Ports;
    QTemporaryDir Dir;
    const QString Profile =
        WriteFile(Dir.path(), "profile.json", R"({"format_version": 1, "net_id": "0A1B2C3D"})");
    const QString Log = Dir.filePath("modules.csv");
    const QString Trace = Dir.filePath("trace");
    SimProcess Sim({"--no-pace", "--link", "COM6", "--leave-after", "4"});
    ASSERT_TRUE(Sim.Started());

    QProcess Batch;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove("PELLIWEND_PORT");
    // In a checked build: the leak checker cannot work under a tracer, and would end the program.
    const QString Asan = Environment.value("ASAN_OPTIONS");
    Environment.insert("ASAN_OPTIONS",
                       Asan.isEmpty() ? "detect_leaks=0" : Asan + ":detect_leaks=0");
    Batch.setProcessEnvironment(Environment);
    Batch.start(Strace, {"-f",    "-qq",
                         "-y",    "-x",
                         "-s",    "300",
                         "-o",    Trace,
                         "-e",    "trace=write,fsync,fdatasync,rename,renameat,renameat2",
                         "--",    PELLIWEND_CLI,
                         "batch", "--port",
                         "COM6",  "--from",
                         Profile, "--node-id",
                         "0700",  "--count",
                         "1",     "--log",
                         Log});
    ASSERT_TRUE(Batch.waitForFinished(30000));
    const QString Err = QString::fromLocal8Bit(Batch.readAllStandardError());
    if (Err.contains("ptrace") || Err.contains("Operation not permitted"))
        GTEST_SKIP() << "strace may not trace here: " << Err.toStdString();
    ASSERT_EQ(Batch.exitCode(), 0) << Err.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(Batch.readAllStandardOutput()).contains("0700"));

    const std::vector<TCall> Calls = ReadTrace(Trace);
    ASSERT_FALSE(Calls.empty());
    const std::size_t End = Calls.size();
    const std::size_t Written = Find(Calls, 0, [](const TCall& C) {
        return C.Name == "write" && C.Path.startsWith("/dev/pts/") &&
               C.Text.startsWith(", \"\\xaa\\xfa\\x03");
    });
    ASSERT_LT(Written, End) << "no write request in the trace";

    // The note: written to a file of its own, synced, renamed into place, all before the write.
    const std::size_t NoteSynced =
        Find(Calls, 0, [](const TCall& C) { return IsSync(C) && C.Path.contains(".inhand"); });
    const std::size_t NotePlaced = Find(Calls, NoteSynced, [](const TCall& C) {
        return C.Name.startsWith("rename") && C.Text.contains("modules.csv.inhand\"");
    });
    EXPECT_LT(NoteSynced, Written) << "the note was not synced before the write went out";
    EXPECT_LT(NotePlaced, Written) << "the note was not in place before the write went out";
    // Its new name is on disk too: the folder is synced after the rename.
    const QString Folder = QFileInfo(Log).absolutePath();
    const std::size_t NameSynced =
        Find(Calls, NotePlaced, [&](const TCall& C) { return IsSync(C) && C.Path == Folder; });
    EXPECT_LT(NameSynced, Written) << "the folder was not synced after the note's rename";
    // And the log's own name, made by this run, before its first row.
    const std::size_t LogNamed =
        Find(Calls, 0, [&](const TCall& C) { return IsSync(C) && C.Path == Folder; });
    EXPECT_LT(LogNamed, NoteSynced) << "the folder was not synced after the log was made";

    // The row: written to the log, synced, and only then "ok" on standard output.
    const std::size_t Row = Find(Calls, Written, [](const TCall& C) {
        return C.Name == "write" && C.Path.endsWith("/modules.csv") && C.Text.contains(",ok,");
    });
    ASSERT_LT(Row, End) << "the row was not written";
    const std::size_t RowSynced = Find(
        Calls, Row, [](const TCall& C) { return IsSync(C) && C.Path.endsWith("/modules.csv"); });
    const std::size_t Told = Find(Calls, Written, [](const TCall& C) {
        return C.Name == "write" && C.Path.startsWith("pipe:") && C.Text.contains("0700") &&
               C.Text.contains(" ok");
    });
    ASSERT_LT(Told, End) << "\"ok\" was never told";
    EXPECT_LT(Row, Told) << "\"ok\" was told before its row was written";
    EXPECT_LT(RowSynced, Told) << "\"ok\" was told before its row was synced";
}
