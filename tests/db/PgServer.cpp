/*
 * Sets up, starts, stops and queries a private PostgreSQL cluster by running the server's own
 * command-line programs. The constructor copies or makes a cluster in the temporary folder, hands
 * it to the server user, writes the bench role's password file and then calls Start. Nearly all
 * steps go through RunProgram, which turns a timeout or a non-zero exit into false and a problem
 * text. The connection strings depend on the current port, so they are to be asked for after the
 * server has started.
 */
#include "PgServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>

namespace {

const QString SERVER_USER = QStringLiteral("nobody");
const QString OWNER = QStringLiteral("pelliwend");
const QString BENCH = QStringLiteral("bench");
const QString DATABASE = QStringLiteral("pelliwend");

bool AsRoot() { return ::geteuid() == 0; }

// A port on 127.0.0.1 that nothing listens on now. Another program may take it before the server
// does: Start() then tries another.
int FreePort() {
    const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (Socket < 0) return 0;
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    int Port = 0;
    // The port in Address is still 0, which lets the kernel choose a free one; getsockname then
    // reads back its choice. If either call fails, the result stays 0.
    if (::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
        ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
        Port = ntohs(Address.sin_port);
    ::close(Socket);
    return Port;
}

// Lower-case letters only, so the password needs no escaping in the SQL literal of CREATE ROLE or
// in the colon-separated password file.
QString RandomPassword() {
    QString Text;
    for (int i = 0; i < 24; ++i) Text += QChar(u'a' + QRandomGenerator::system()->bounded(26));
    return Text;
}

// Runs a program to its end and succeeds only on a normal exit with code 0. AsServerUser matters
// only as root: the command then becomes "runuser -u nobody -- Program ...", otherwise it runs as
// the current user. Output and error text are merged, so Output may hold both; it is filled even
// when the exit code is not 0, but not when the wait fails. Problem is written only on failure,
// and success leaves an older text in it.
bool RunProgram(const QString& Program, const QStringList& Arguments, bool AsServerUser,
                QString& Problem, QString* Output, int TimeoutMs) {
    QProcess Process;
    Process.setProcessChannelMode(QProcess::MergedChannels);
    if (AsServerUser && AsRoot())
        Process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), SERVER_USER,
                                                             QStringLiteral("--"), Program} +
                                                     Arguments);
    else
        Process.start(Program, Arguments);
    // Also false when the program could not be started at all, not only after TimeoutMs.
    if (!Process.waitForFinished(TimeoutMs)) {
        Process.kill();
        Process.waitForFinished();
        Problem = QStringLiteral("%1 did not end: %2").arg(Program, Process.errorString());
        return false;
    }
    const QString Text = QString::fromLocal8Bit(Process.readAll());
    if (Output) *Output = Text;
    if (Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0) {
        Problem = QStringLiteral("%1 %2 failed: %3").arg(Program, Arguments.join(' '), Text);
        return false;
    }
    return true;
}

// The server user owns the folder and what is in it, and may reach it.
bool HandOver(const QString& Folder, QString& Problem) {
    // Without root the server runs as the current user, who owns the folder already. As root, the
    // folder ends with mode 0711: others can pass through it to a path they know but cannot list
    // it.
    if (!AsRoot()) return true;
    return RunProgram(QStringLiteral("chown"), {QStringLiteral("-R"), SERVER_USER, Folder}, false,
                      Problem, nullptr, 30000) &&
           QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ExeGroup | QFile::ExeOther);
}

// A short write counts as failure. The file ends readable by its owner alone, which libpq demands:
// it ignores a password file that group or others can access.
bool WriteText(const QString& Path, const QByteArray& Text) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           File.write(Text) == Text.size() &&
           File.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The text goes to pg_ctl as one -o argument. Synced adds nothing, which leaves fsync and
// full_page_writes at the server's defaults.
QString ServerOptions(const QString& SocketDir, int Port, bool Synced = false) {
    // fsync off: the tests stop the server with a fast shutdown, never by a power cut.
    return QStringLiteral("-k %1 -h 127.0.0.1 -p %2 -c max_connections=60 -c shared_buffers=16MB%3")
        .arg(SocketDir)
        .arg(Port)
        .arg(Synced ? QString() : QStringLiteral(" -c fsync=off -c full_page_writes=off"));
}

}  // namespace

QString PgServer::BinDir() {
    const QByteArray Given = qgetenv("PELLIWEND_PG_BIN");
    // The environment's folder is taken as it is, without looking for initdb in it.
    if (!Given.isEmpty()) return QString::fromLocal8Bit(Given);
    QDir Versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList Names = Versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, newest first: as text, "9" would come before "16". A name that is not a
    // whole number counts as 0 and goes last.
    std::sort(Names.begin(), Names.end(),
              [](const QString& A, const QString& B) { return A.toInt() > B.toInt(); });
    for (const QString& Name : Names) {
        const QString Bin = Versions.filePath(Name + QStringLiteral("/bin"));
        if (QFile::exists(Bin + QStringLiteral("/initdb"))) return Bin;
    }
    return {};
}

// Folder is deleted with all its contents first, so it must be one that can be lost. The cluster
// is started once to create the role and the database, then stopped, because its files may only be
// copied while no server is using them.
bool PgServer::MakeTemplate(const QString& Folder, QString& Problem) {
    const QString Bin = BinDir();
    if (Bin.isEmpty()) {
        Problem =
            QStringLiteral("no PostgreSQL server programs (scripts/setup test installs them)");
        return false;
    }
    QDir(Folder).removeRecursively();
    if (!QDir().mkpath(Folder)) {
        Problem = QStringLiteral("cannot make %1").arg(Folder);
        return false;
    }
    const QString Owner = RandomPassword(), Bench = RandomPassword();
    const QString PwFile = Folder + QStringLiteral("/owner-password");
    // Both files are written before HandOver, so that the server user comes to own them and initdb
    // can read the owner's password. An empty Problem means that no program failed but a file or
    // mode could not be set, hence the general text.
    if (!WriteText(PwFile, Owner.toLatin1()) ||
        !WriteText(Folder + QStringLiteral("/bench-password"), Bench.toLatin1()) ||
        !HandOver(Folder, Problem))
        return Problem.isEmpty()
                   ? (Problem = QStringLiteral("cannot write to %1").arg(Folder), false)
                   : false;
    const QString Data = Folder + QStringLiteral("/data");
    // OWNER becomes the cluster's superuser. Local trust lets it connect through the socket
    // without a password, while connections over TCP must give one.
    if (!RunProgram(Bin + QStringLiteral("/initdb"),
                    {QStringLiteral("-D"), Data, QStringLiteral("-U"), OWNER,
                     QStringLiteral("--pwfile=") + PwFile, QStringLiteral("--auth-local=trust"),
                     QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
                     QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                     QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                    true, Problem, nullptr, 60000))
        return false;
    // The bench role and the database, with the rights on whatever the owner makes in it later.
    const int Port = FreePort();
    // With -w, pg_ctl returns once the server accepts connections, so psql can follow at once.
    if (!RunProgram(Bin + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), Data, QStringLiteral("-o"), ServerOptions(Folder, Port),
                     QStringLiteral("-l"), Folder + QStringLiteral("/server.log"),
                     QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("start")},
                    true, Problem, nullptr, 60000))
        return false;
    // Connects through the socket in Folder; the port is still needed, as it is part of the
    // socket's file name.
    const auto Psql = [&](const QString& Database, const QString& Sql) {
        return RunProgram(
            Bin + QStringLiteral("/psql"),
            {QStringLiteral("-h"), Folder, QStringLiteral("-p"), QString::number(Port),
             QStringLiteral("-U"), OWNER, QStringLiteral("-d"), Database, QStringLiteral("-v"),
             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q"), QStringLiteral("-c"), Sql},
            false, Problem, nullptr, 30000);
    };
    // The first failure ends the chain and leaves its text in Problem. CREATE DATABASE has a call
    // of its own because it cannot run in a transaction, which several statements in one -c would
    // form. The last call connects to the new database, since schema rights and default privileges
    // belong to a single database.
    const bool Made =
        Psql(QStringLiteral("postgres"),
             QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(BENCH, Bench)) &&
        Psql(QStringLiteral("postgres"),
             QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(DATABASE, OWNER)) &&
        Psql(DATABASE, QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC; "
                                      "GRANT CONNECT ON DATABASE %1 TO %2; "
                                      "REVOKE CREATE ON SCHEMA public FROM PUBLIC; "
                                      "ALTER DEFAULT PRIVILEGES FOR ROLE %3 "
                                      "GRANT USAGE ON SCHEMAS TO %2; "
                                      "ALTER DEFAULT PRIVILEGES FOR ROLE %3 "
                                      "GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %2; "
                                      "ALTER DEFAULT PRIVILEGES FOR ROLE %3 "
                                      "GRANT USAGE, SELECT ON SEQUENCES TO %2")
                           .arg(DATABASE, BENCH, OWNER));
    // The server is stopped even when the SQL failed. Its own text keeps a failing stop from
    // hiding that first error.
    QString StopProblem;
    const bool Stopped =
        RunProgram(Bin + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), Data, QStringLiteral("-m"), QStringLiteral("fast"),
                    QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("stop")},
                   true, StopProblem, nullptr, 60000);
    if (!Stopped && Made) Problem = StopProblem;
    return Made && Stopped;
}

// Does not throw: a failed step returns early with FRunning false. FMissing is set only when the
// programs are absent, which lets REQUIRE_SERVER skip a test in that case and fail it in the
// others.
PgServer::PgServer(TDurability Durability) : FBin(BinDir()), FDurability(Durability) {
    if (FBin.isEmpty()) {
        FMissing = true;
        FProblem =
            QStringLiteral("no PostgreSQL server programs (scripts/setup test installs them)");
        return;
    }
    const QString Template = qEnvironmentVariable("PELLIWEND_PG_TEMPLATE");
    const QString Here = FDir.path();
    // initdb writes PG_VERSION into each cluster it makes, so the file shows that the template
    // holds one.
    if (!Template.isEmpty() && QFile::exists(Template + QStringLiteral("/data/PG_VERSION"))) {
        // cp -a keeps the owner and the modes the server insists on.
        QString Problem;
        if (!RunProgram(QStringLiteral("cp"),
                        {QStringLiteral("-a"), Template + QStringLiteral("/."), Here}, false,
                        FProblem, nullptr, 60000))
            return;
        Q_UNUSED(Problem);
    } else if (!MakeTemplate(Here, FProblem)) {
        return;
    }
    // The temporary folder was created by the current user, so a copied cluster needs this step
    // before the server user can work in it.
    if (!HandOver(Here, FProblem)) return;
    QFile Password(Here + QStringLiteral("/bench-password"));
    if (!Password.open(QIODevice::ReadOnly)) {
        FProblem = QStringLiteral("the template has no bench password");
        return;
    }
    // The password was drawn when the template was made and the role in the copied cluster has it,
    // so it must be read from there. The user name in the line below has to match BENCH.
    const QByteArray BenchPassword = Password.readAll().trimmed();
    // A password file as libpq reads it: host:port:database:user:password, for any port.
    if (!WriteText(PassFile(), QByteArray("127.0.0.1:*:*:bench:") + BenchPassword + '\n')) {
        FProblem = QStringLiteral("cannot write %1").arg(PassFile());
        return;
    }
    Start();
}

// Runs before FDir is destroyed, so the server is stopped before its folder is removed.
PgServer::~PgServer() {
    if (FRunning) Stop();
}

QString PgServer::DataDir() const { return FDir.path() + QStringLiteral("/data"); }
QString PgServer::SocketDir() const { return FDir.path(); }
QString PgServer::PassFile() const { return FDir.path() + QStringLiteral("/client.pgpass"); }

// A host that is a folder path makes libpq use the Unix socket there.
QString PgServer::OwnerConnection() const {
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(SocketDir())
        .arg(FPort)
        .arg(OWNER, DATABASE);
}

// The host has to be spelled as in PassFile(), because libpq compares the texts: "localhost" would
// not find the password.
QString PgServer::BenchConnection() const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(BENCH).arg(FPort).arg(DATABASE);
}

bool PgServer::Run(const QString& Program, const QStringList& Arguments, bool AsServerUser,
                   QString* Output, int TimeoutMs) {
    return RunProgram(Program, Arguments, AsServerUser, FProblem, Output, TimeoutMs);
}

// Returns true at once if already running. The first try keeps a known port: a server on 41000
// that was stopped comes back on 41000, and each of up to four further tries picks a new port.
// FProblem may hold an earlier try's error even after success.
bool PgServer::Start() {
    for (int Try = 0; Try < 5 && !FRunning; ++Try) {
        if (FPort == 0 || Try > 0) FPort = FreePort();
        FRunning = Run(FBin + QStringLiteral("/pg_ctl"),
                       {QStringLiteral("-D"), DataDir(), QStringLiteral("-o"),
                        ServerOptions(SocketDir(), FPort, FDurability == TDurability::Synced),
                        QStringLiteral("-l"), FDir.path() + QStringLiteral("/server.log"),
                        QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("start")},
                       true, nullptr, 60000);
        // Started again on the port the clients know; another only when that one was taken.
    }
    return FRunning;
}

bool PgServer::Stop() {
    const bool Stopped =
        Run(FBin + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), DataDir(), QStringLiteral("-m"), QStringLiteral("fast"),
             QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("stop")},
            true, nullptr, 60000);
    // After a failed stop FRunning stays true, so the destructor tries again.
    if (Stopped) FRunning = false;
    return Stopped;
}

// The statements go in one -c and so share one transaction, unless they control it themselves.
// Rows come back bare, without headers: SELECT 1, 2 gives "1|2".
bool PgServer::Sql(const QString& Statements, QString* Output) {
    return Run(FBin + QStringLiteral("/psql"),
               {QStringLiteral("-h"), SocketDir(), QStringLiteral("-p"), QString::number(FPort),
                QStringLiteral("-U"), OWNER, QStringLiteral("-d"), DATABASE, QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qAt"), QStringLiteral("-c"),
                Statements},
               false, Output, 30000);
}
