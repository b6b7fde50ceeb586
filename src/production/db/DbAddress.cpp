/*
 * Turns the text given for --db into a connection string for Qt's driver and a short description
 * of the server to show. The text is first brought to a form libpq parses, then taken apart by
 * libpq itself and rebuilt option by option, so a URI, a key=value string and a service name all
 * come out in one form. Along the way passwords and values the driver cannot carry are refused,
 * and time limits are added.
 */
#include "DbAddress.h"

#include <QStringList>

#include "LibPq.h"

namespace {

bool IsUri(const QString& Text) {
    return Text.startsWith(QLatin1String("postgresql://")) ||
           Text.startsWith(QLatin1String("postgres://"));
}

// Backslashes are doubled first; done second, that step would also double the ones put before
// quotes. The value it's becomes 'it\'s'. The quotes also keep a value with spaces, or an empty
// one, in one piece.
QString Quoted(const QString& Value) {
    QString Text = Value;
    Text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    Text.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + Text + QLatin1Char('\'');
}

}  // namespace

TDbAddressResult ParseDbAddress(const QString& Text) {
    TDbAddressResult Result;
    const QString Given = Text.trimmed();
    if (Given.isEmpty()) {
        Result.Error = QStringLiteral(
            "--db: no connection given; name the server as a connection string "
            "(\"host=... dbname=...\"), a postgresql:// address or a service name");
        return Result;
    }
    // A single word is the name of a service in the service file.
    const QString Conninfo = IsUri(Given) || Given.contains(QLatin1Char('='))
                                 ? Given
                                 : QStringLiteral("service=") + Quoted(Given);
    QString Unloaded;
    if (!LibPq::Load(&Unloaded)) {
        Result.Error = QStringLiteral("--db: %1").arg(Unloaded);
        return Result;
    }
    char* Problem = nullptr;
    PQconninfoOption* Options = LibPq::ConninfoParse(Conninfo.toUtf8().constData(), &Problem);
    if (!Options) {
        Result.Error = QStringLiteral("--db: \"%1\" is not a connection libpq can read (%2)")
                           .arg(Given, Problem ? QString::fromUtf8(Problem).trimmed()
                                               : QStringLiteral("out of memory"));
        LibPq::Freemem(Problem);
        return Result;
    }
    QStringList Pairs, Shown, Keys;
    bool Password = false, Semicolon = false;
    for (PQconninfoOption* Option = Options; Option->keyword; ++Option) {
        // libpq lists the options it knows, with no value for those the connection did not set.
        // Skipping them keeps Keys to what was really given, which the limits below depend on.
        if (!Option->val) continue;
        const QString Key = QString::fromUtf8(Option->keyword);
        const QString Value = QString::fromUtf8(Option->val);
        if (Key == QLatin1String("password")) Password = true;
        // Qt's driver reads its options up to each ";".
        if (Value.contains(QLatin1Char(';'))) Semicolon = true;
        Pairs << Key + QLatin1Char('=') + Quoted(Value);
        Keys << Key;
        // Only these options are shown: host=db1 with sslmode=require is described as "host db1",
        // while both go into Pairs.
        for (const char* Named : {"service", "host", "hostaddr", "port", "dbname", "user"})
            if (Key == QLatin1String(Named))
                Shown << QStringLiteral("%1 %2").arg(
                    Key == QLatin1String("dbname") ? QStringLiteral("database") : Key, Value);
    }
    // Key and value were copied into QStrings, so the list can be freed here, ahead of the early
    // returns below.
    LibPq::ConninfoFree(Options);
    if (Password) {
        Result.Error = QStringLiteral(
            "--db: the connection holds a password; give it through a password file "
            "(PGPASSFILE or ~/.pgpass) or a service file instead, never on the command line");
        return Result;
    }
    if (Semicolon) {
        Result.Error = QStringLiteral(
            "--db: a value holds a \";\", which the database driver "
            "cannot pass on; name it in a service file instead");
        return Result;
    }
    // A server that cannot be reached, or a line to it that goes dead, is told within seconds
    // rather than after the system's own limits (minutes): unless the connection says otherwise.
    const std::pair<const char*, const char*> Limits[] = {{"connect_timeout", "5"},
                                                          {"keepalives_idle", "5"},
                                                          {"keepalives_interval", "2"},
                                                          {"keepalives_count", "3"},
                                                          {"tcp_user_timeout", "10000"}};
    // A connection with connect_timeout=30 keeps its 30 and gets the other four limits. These
    // values are plain digits and need no quoting.
    for (const auto& [Key, Value] : Limits)
        if (!Keys.contains(QLatin1String(Key)))
            Pairs << QStringLiteral("%1=%2").arg(QLatin1String(Key), QLatin1String(Value));
    TDbAddress Address;
    Address.Options = Pairs.join(QLatin1Char(' '));
    // Nothing to show does not mean nothing given: sslmode=require alone names no server, so libpq
    // chooses one.
    Address.Server = Shown.isEmpty() ? QStringLiteral("the default server (libpq's defaults)")
                                     : Shown.join(QStringLiteral(", "));
    Result.Address = Address;
    return Result;
}
