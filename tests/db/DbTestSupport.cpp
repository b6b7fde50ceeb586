/*
 * Builds run settings by parsing a command line around a profile written to disk, and opens a
 * database session with a run store on it; failures are reported as non-fatal test failures.
 */
#include "DbTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

TRunSettings Settings(const QTemporaryDir& Dir, const QByteArray& Profile,
                      const QStringList& Extra) {
    // The profile's hash is in the name, so different profiles in one Dir do not overwrite each
    // other.
    const QString Path = Dir.filePath(QStringLiteral("profile-%1.json").arg(qHash(Profile)));
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Profile);
    File.close();
    QStringList Arguments{"test", "--port", "COM1", "--from", Path};
    if (!Extra.contains("--node-id") && !Extra.contains("--plan"))
        Arguments << "--node-id"
                  << "0100";
    const TRunOptionsResult Result = ParseRunOptions(Arguments + Extra);
    EXPECT_TRUE(Result.Settings) << Result.Error.toStdString();
    return Result.Settings.value_or(TRunSettings());
}

Connected::Connected(const QString& Connection) {
    const TDbAddressResult Address = ParseDbAddress(Connection);
    EXPECT_TRUE(Address.Address) << Address.Error.toStdString();
    // Session and Store stay null here, whereas a failed Open below still leaves both set.
    if (!Address.Address) return;
    Session = std::make_unique<TDbSession>(*Address.Address);
    Open = Session->Open();
    EXPECT_TRUE(Open) << Session->Error().toStdString();
    Store = std::make_unique<TRunStore>(*Session);
}
