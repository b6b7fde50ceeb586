// A PostgreSQL server of the test's own: the distribution's server programs, a cluster in a
// private temporary folder, listening on a Unix socket in that folder and on 127.0.0.1 at a free
// port. Run as root (as CI may), the server runs as the unprivileged user "nobody", since the
// server refuses to run as root.
//
// The cluster comes from a template that the CTest fixture makes once (PELLIWEND_PG_TEMPLATE),
// copied for each server; without it each server makes its own. Two roles: "pelliwend", the
// tables' owner, trusted on the socket; and "bench", with only the rights a bench needs, by
// password over TCP (through a password file, as a bench is given it).
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PgServer {
public:
    // Synced: the server syncs each commit to disk, as a factory's does (the benchmarks); the
    // tests' servers do not, which their fast shutdowns do not need.
    enum class TDurability { Unsynced, Synced };
    explicit PgServer(TDurability Durability = TDurability::Unsynced);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Nothing to test against: no server programs installed. Problem() says why.
    bool Missing() const { return FMissing; }
    bool Running() const { return FRunning; }
    QString Problem() const { return FProblem; }

    // The tables' owner on the Unix socket, as a keyword string.
    QString OwnerConnection() const;
    // The bench role over TCP, as a URI; its password is in PassFile().
    QString BenchConnection() const;
    QString PassFile() const;
    int Port() const { return FPort; }
    QString SocketDir() const;

    // A fast shutdown (clients cut off, what was committed kept), and a start on the same port.
    bool Stop();
    bool Start();
    // Runs SQL as the owner through psql; false with Problem() when it fails.
    bool Sql(const QString& Statements, QString* Output = nullptr);

    // Makes a template cluster in Folder (the fixture's setup); false with Problem().
    static bool MakeTemplate(const QString& Folder, QString& Problem);
    static QString BinDir();  // where initdb, pg_ctl and psql are; empty when not installed

private:
    bool Run(const QString& Program, const QStringList& Arguments, bool AsServerUser,
             QString* Output = nullptr, int TimeoutMs = 30000);
    QString DataDir() const;

    QTemporaryDir FDir;
    QString FBin;
    int FPort = 0;
    TDurability FDurability;
    bool FMissing = false;
    bool FRunning = false;
    QString FProblem;
};
