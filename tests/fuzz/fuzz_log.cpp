// Any bytes as the log a run is resumed from (batch --log FILE --resume): either the opening
// refuses it with a message, or it goes on with a log that begins with the heading, holds only
// whole rows and ends with one, and what it counts as spent stands in the log's rows. The log is a real file in a
// folder of its own (in memory where the system has /dev/shm), as the run opens it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CsvRecord.h"
#include "CsvText.h"
#include "FuzzProperties.h"

namespace {
const QTemporaryDir& Folder() {
    static const QTemporaryDir Dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/pelliwend-fuzz-log-XXXXXX")
                                       : QDir::tempPath() +
                                             QStringLiteral("/pelliwend-fuzz-log-XXXXXX"));
    return Dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    Check(Folder().isValid(), "a folder for the log");
    const QString Path = Folder().filePath(QStringLiteral("modules.csv"));
    QFile::remove(TCsvRecord::InHandPath(Path));
    {
        QFile File(Path);
        Check(File.open(QIODevice::WriteOnly | QIODevice::Truncate), "the log is written");
        File.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    auto Record = std::make_unique<TCsvRecord>();
    const bool Opened = Record->Open(Path, true);
    if (!Opened) {
        Check(!Record->Error().trimmed().isEmpty(), "a refused log is explained");
        return 0;
    }
    const TCsvRecord::TSpent Spent = Record->Spent();
    Record.reset();

    QFile File(Path);
    Check(File.open(QIODevice::ReadOnly), "the log is read again");
    const QByteArray Content = File.readAll();
    Check(Content.endsWith('\n'), "a log taken ends with a whole row");
    // Read as the program reads it (a byte-order mark and CR LF line ends as a spreadsheet saves
    // them): the heading first, then whole rows only.
    const Csv::TParsed Parsed = Csv::Parse(QString::fromUtf8(Content));
    Check(Parsed.Error.isEmpty(), "a log taken has no quote left open");
    Check(!Parsed.Rows.empty(), "a log taken has its heading");
    QStringList First = Parsed.Rows.front().Fields;
    if (!First.isEmpty() && First[0].startsWith(QChar(0xFEFF))) First[0].remove(0, 1);
    Check(First == TCsvRecord::Heading(), "a log taken begins with the heading");
    for (const Csv::TRow& Row : Parsed.Rows)
        Check(Row.Fields.size() == TCsvRecord::Heading().size(),
              "every row of a log taken is whole");
    const std::size_t Rows = Parsed.Rows.empty() ? 0 : Parsed.Rows.size() - 1;
    Check(Spent.ProgrammedIds.size() + Spent.MayHoldIds.size() <= Rows,
          "each node id counted as spent has a row");
    Check(Spent.ProgrammedRows.size() + Spent.MayHoldRows.size() <= Rows,
          "each plan row counted as spent has a row");
    return 0;
}
