// One connection to the run's database through Qt SQL's PostgreSQL driver. A connection belongs
// to the thread that opened it: a session is made, used and ended in one thread.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <map>
#include <memory>

#include "DbAddress.h"

class TDbSession {
public:
    explicit TDbSession(TDbAddress Address);
    ~TDbSession();
    TDbSession(const TDbSession&) = delete;
    TDbSession& operator=(const TDbSession&) = delete;

    // A password the user typed (the bench window's dialog); kept in memory only.
    void SetPassword(const QString& Password) { FPassword = Password; }

    // Opens the connection; false with Error() (the server and libpq's reason).
    bool Open();
    void Close();
    bool IsOpen() const;
    // The server asked for a password and none was found (no password file entry).
    bool NeedsPassword() const { return FNeedsPassword; }
    QString Error() const { return FError; }
    QString Server() const { return FAddress.Server; }

    // Runs one statement with its values bound in order to its "?" placeholders, prepared once on
    // this connection; nullptr with Error(). The query stays valid until the next Exec of the same
    // statement. A connection that broke is closed, to be opened again by the next Open().
    QSqlQuery* Exec(const QString& Sql, std::initializer_list<QVariant> Values = {});
    bool Begin();
    bool Commit();
    void Rollback();

    QSqlDatabase& Database() { return FDatabase; }

private:
    bool Failed(const QSqlError& Error, const QString& What);
    bool Broken() const;  // the server has gone, or the line to it

    const TDbAddress FAddress;
    const QString FName;
    QString FPassword;
    QSqlDatabase FDatabase;
    std::map<QString, std::unique_ptr<QSqlQuery>> FPrepared;
    QString FError;
    bool FNeedsPassword = false;
};
