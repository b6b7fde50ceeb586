/*
 * Brings the run's tables to the version this program knows. A first look without a lock lets a
 * bench leave at once when they are current, and refuses tables from a newer program. Otherwise
 * one transaction takes an advisory lock, reads the version again and runs each missing step,
 * raising the stored number after each. A failure on the way rolls all of it back, so the tables
 * are never left between two versions.
 */
#include "DbSchema.h"

#include <QSqlQuery>
#include <QStringList>

#include "DbSession.h"

namespace {

// Taken for the schema's making and upgrading, apart from any other user of advisory locks.
constexpr int SCHEMA_LOCK = 0x50570001;

// The statements that take the tables from version i to version i + 1.
const QStringList& Steps() {
    // Entry i is found by the stored version, so a new step goes at the end together with a higher
    // DB_SCHEMA_VERSION, and an entry already in use must stay as it is: databases past it do not
    // run it again. In the first step a partial unique index allows one "ok" row for a node id in
    // a run, while failed tries may repeat it. The allocation trigger also refuses "in hand" to
    // "in hand", so two benches cannot both take the same one.
    static const QStringList All{
        QStringLiteral(R"sql(
CREATE TABLE pelliwend.runs (
    id bigserial PRIMARY KEY,
    name text NOT NULL UNIQUE,
    settings text NOT NULL,
    available integer NOT NULL CHECK (available > 0),
    run_count integer CHECK (run_count > 0),
    created_by text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE pelliwend.benches (
    id bigserial PRIMARY KEY,
    run_id bigint NOT NULL REFERENCES pelliwend.runs,
    name text NOT NULL,
    joined_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (run_id, name)
);
CREATE TABLE pelliwend.allocations (
    run_id bigint NOT NULL REFERENCES pelliwend.runs,
    idx integer NOT NULL CHECK (idx >= 0),
    node_id integer NOT NULL CHECK (node_id BETWEEN 0 AND 65535),
    plan_row integer,
    state text NOT NULL CHECK (state IN ('in hand', 'programmed', 'given back', 'spent')),
    bench text NOT NULL,
    changed_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (run_id, idx)
);
CREATE TABLE pelliwend.in_hand (
    run_id bigint NOT NULL,
    idx integer NOT NULL,
    bench text NOT NULL,
    port text NOT NULL,
    held_net_id text NOT NULL,
    held_node_id text NOT NULL,
    since timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (run_id, idx),
    FOREIGN KEY (run_id, idx) REFERENCES pelliwend.allocations
);
CREATE INDEX in_hand_by_bench ON pelliwend.in_hand (run_id, bench);
CREATE TABLE pelliwend.modules (
    id bigserial PRIMARY KEY,
    run_id bigint NOT NULL REFERENCES pelliwend.runs,
    row_key text NOT NULL UNIQUE,
    bench text NOT NULL,
    port text NOT NULL,
    time timestamptz NOT NULL,
    model text NOT NULL,
    version text NOT NULL,
    node_id text NOT NULL,
    plan_row integer,
    outcome text NOT NULL,
    detail text NOT NULL,
    held_net_id text NOT NULL,
    held_node_id text NOT NULL,
    idx integer
);
CREATE INDEX modules_by_run ON pelliwend.modules (run_id, id);
CREATE UNIQUE INDEX modules_one_ok_a_node_id ON pelliwend.modules (run_id, node_id)
    WHERE outcome = 'ok';
CREATE FUNCTION pelliwend.allocation_rule() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.state IN ('programmed', 'spent') OR
       (OLD.state = 'given back' AND NEW.state <> 'in hand') OR
       (OLD.state = 'in hand' AND NEW.state = 'in hand') OR
       NEW.node_id <> OLD.node_id OR NEW.plan_row IS DISTINCT FROM OLD.plan_row THEN
        RAISE EXCEPTION 'allocation % of run %: % cannot become %',
            OLD.idx, OLD.run_id, OLD.state, NEW.state;
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER allocation_rule BEFORE UPDATE ON pelliwend.allocations
    FOR EACH ROW EXECUTE FUNCTION pelliwend.allocation_rule();
CREATE FUNCTION pelliwend.allocation_kept() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'allocations of run % are kept', OLD.run_id;
END $$;
CREATE TRIGGER allocation_kept BEFORE DELETE ON pelliwend.allocations
    FOR EACH ROW EXECUTE FUNCTION pelliwend.allocation_kept();
)sql"),
    };
    return All;
}

}  // namespace

bool EnsureSchema(TDbSession& Session, QString& Error) {
    // The error is copied before the rollback, which is a statement of its own and could replace
    // it. Before Begin there is nothing to undo, and PostgreSQL answers a stray ROLLBACK with a
    // warning only.
    const auto Fail = [&] {
        Error = Session.Error();
        Session.Rollback();
        return false;
    };
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, so a new
    // database is not taken for an error.
    QSqlQuery* Query =
        Session.Exec(QStringLiteral("SELECT to_regclass('pelliwend.schema_version') IS NOT NULL"));
    if (!Query) return Fail();
    if (Query->next() && Query->value(0).toBool()) {
        Query = Session.Exec(QStringLiteral("SELECT version FROM pelliwend.schema_version"));
        if (!Query) return Fail();
        const int Version = Query->next() ? Query->value(0).toInt() : 0;
        if (Version == DB_SCHEMA_VERSION) return true;
        if (Version > DB_SCHEMA_VERSION) {
            Error = QStringLiteral(
                        "the database's tables are of version %1, newer than this program "
                        "knows (%2): use the program that made them, or a newer one")
                        .arg(Version)
                        .arg(DB_SCHEMA_VERSION);
            // Returns without Fail, which would put the session's error over this text; no
            // transaction is open yet.
            return false;
        }
    }
    // The lock is held until the transaction ends, so no path has to release it. It comes before
    // the CREATE statements because IF NOT EXISTS alone does not keep two sessions from colliding.
    if (!Session.Begin() ||
        !Session.Exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {SCHEMA_LOCK}))
        return Fail();
    if (!Session.Exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS pelliwend")) ||
        !Session.Exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS pelliwend.schema_version (version integer NOT NULL)")))
        return Fail();
    // Read again under the lock: if two benches both found no tables, the second waits here until
    // the first has committed version 1, then reads 1 and runs no step.
    Query = Session.Exec(QStringLiteral("SELECT version FROM pelliwend.schema_version"));
    if (!Query) return Fail();
    int Version = Query->next() ? Query->value(0).toInt() : 0;
    // The UPDATE below needs a row to change; on an empty table it would succeed and store
    // nothing.
    if (Version == 0 &&
        !Session.Exec(QStringLiteral("INSERT INTO pelliwend.schema_version (version) VALUES (0)")))
        return Fail();
    // From 0 with DB_SCHEMA_VERSION 1 this runs Steps()[0] once and stores 1. A step holds many
    // statements, which works because Exec does not prepare a text that comes without values.
    for (; Version < DB_SCHEMA_VERSION; ++Version)
        if (!Session.Exec(Steps()[Version]) ||
            !Session.Exec(QStringLiteral("UPDATE pelliwend.schema_version SET version = ?"),
                          {Version + 1}))
            return Fail();
    if (!Session.Commit()) return Fail();
    return true;
}
