/*
 * Wraps one named Qt connection to PostgreSQL that can be closed and opened again. Statements go
 * through Exec, which keeps a query object for each SQL text and returns null on failure with the
 * reason in Error. A failure on a dead connection also closes the session, so callers tell a
 * refused statement from a lost database by asking IsOpen afterwards. A session has to be used and
 * destroyed in the thread that opened it.
 */
#include "DbSession.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>

#include "LibPq.h"

namespace {

const QString DRIVER = QStringLiteral("QPSQL");

QString NewConnectionName() {
    // Names must differ within the process, since addDatabase replaces an existing connection of
    // the same name. The counter is atomic because sessions may be made in different threads.
    static QAtomicInt Made;
    return QStringLiteral("pelliwend-run-%1").arg(Made.fetchAndAddRelaxed(1));
}

QString Reason(const QSqlError& Error) {
    QString Text = Error.databaseText().trimmed();
    if (Text.isEmpty()) Text = Error.driverText().trimmed();
    // Keeps the message on one line: "a", a line break and "b" become "a; b". Trimming first
    // avoids a "; " at the end.
    Text.replace(QLatin1Char('\n'), QLatin1String("; "));
    return Text;
}

}  // namespace

TDbSession::TDbSession(TDbAddress Address)
    : FAddress(std::move(Address)), FName(NewConnectionName()) {}

TDbSession::~TDbSession() {
    Close();
    // Qt wants no handle or query left on a connection when it is removed: Close drops the
    // queries, this line the handle.
    FDatabase = QSqlDatabase();
    if (QSqlDatabase::contains(FName)) QSqlDatabase::removeDatabase(FName);
}

bool TDbSession::Open() {
    if (IsOpen()) return true;
    FNeedsPassword = false;
    if (!QSqlDatabase::isDriverAvailable(DRIVER)) {
        FError = QStringLiteral(
            "Qt's PostgreSQL driver (QPSQL) is not installed; on Debian it is the package "
            "libqt6sql6-psql");
        return false;
    }
    // Added once and used again after Close, so reconnecting keeps the name.
    if (!FDatabase.isValid()) FDatabase = QSqlDatabase::addDatabase(DRIVER, FName);
    FDatabase.setConnectOptions(FAddress.Options);
    FDatabase.setPassword(FPassword);
    if (FDatabase.open()) {
        // Every statement of a bench is short: one held up longer than this is a fault. The
        // server's notices ("already exists, skipping") are not the user's business.
        return Exec(QStringLiteral(
                   "SET statement_timeout = '30s'; SET client_min_messages = warning")) != nullptr;
    }
    const QString Why = Reason(FDatabase.lastError());
    // The flag rests on these words in the error text; any other failure leaves it false.
    FNeedsPassword = Why.contains(QLatin1String("no password supplied"));
    FError = QStringLiteral("cannot reach the database (%1): %2").arg(FAddress.Server, Why);
    FDatabase.close();
    return false;
}

bool TDbSession::Broken() const {
    if (!IsOpen()) return true;
    const QVariant Handle = FDatabase.driver()->handle();
    // The handle is a PGconn pointer only under this type name. With any other type nothing is
    // known, and the connection counts as whole.
    if (qstrcmp(Handle.typeName(), "PGconn*") != 0) return false;
    PGconn* Connection = *static_cast<PGconn* const*>(Handle.data());
    return !Connection || LibPq::Status(Connection) == CONNECTION_BAD;
}

void TDbSession::Close() {
    // The queries belong to the connection being closed, and statements prepared on the server end
    // with it. Pointers that Exec returned are no longer valid after this.
    FPrepared.clear();
    if (FDatabase.isValid()) FDatabase.close();
}

bool TDbSession::IsOpen() const { return FDatabase.isValid() && FDatabase.isOpen(); }

bool TDbSession::Failed(const QSqlError& Error, const QString& What) {
    FError = QStringLiteral("the database (%1): %2: %3").arg(FAddress.Server, What, Reason(Error));
    // A statement can fail on a good connection (a constraint); a broken one is opened anew.
    if (Broken()) {
        FError = QStringLiteral("lost the database (%1): %2").arg(FAddress.Server, Reason(Error));
        Close();
    }
    return false;
}

QSqlQuery* TDbSession::Exec(const QString& Sql, std::initializer_list<QVariant> Values) {
    if (!IsOpen()) {
        FError = QStringLiteral("the database (%1) is not connected").arg(FAddress.Server);
        return nullptr;
    }
    // The first three words name the statement in messages, for example "SELECT version FROM".
    const QString What = Sql.simplified().section(QLatin1Char(' '), 0, 2);
    // The result stays owned by the cache: it holds until the same SQL runs again or the session
    // closes.
    std::unique_ptr<QSqlQuery>& Query = FPrepared[Sql];
    if (!Query) {
        auto Made = std::make_unique<QSqlQuery>(FDatabase);
        if (Values.size() > 0 && !Made->prepare(Sql)) {
            Failed(Made->lastError(), What);
            // The lookup above has already made an empty entry. Failed may have cleared the whole
            // map, and erasing by key is harmless then.
            FPrepared.erase(Sql);
            return nullptr;
        }
        Query = std::move(Made);
    }
    bool Done = false;
    if (Values.size() == 0) {
        Done = Query->exec(Sql);
    } else {
        int Index = 0;
        // Values fill the "?" marks from left to right, starting at 0.
        for (const QVariant& Value : Values) Query->bindValue(Index++, Value);
        Done = Query->exec();
    }
    if (Done) return Query.get();
    // If this closes the session, Query refers to an erased entry, so nothing may use it
    // afterwards.
    Failed(Query->lastError(), What);
    return nullptr;
}

bool TDbSession::Begin() { return Exec(QStringLiteral("BEGIN")) != nullptr; }

bool TDbSession::Commit() { return Exec(QStringLiteral("COMMIT")) != nullptr; }

void TDbSession::Rollback() {
    // On a closed session the server has dropped the transaction itself, and Exec would only
    // replace the error that tells why.
    if (IsOpen()) Exec(QStringLiteral("ROLLBACK"));
}
