// The run's tables in the schema "pelliwend", made by the program on first use and upgraded by it:
// the schema carries a version of its own, and each upgrade is one step from a version to the
// next, run in one transaction under a lock so that benches starting together do it once.
//
//   runs         one a run: its name and settings, stored once by the first bench
//   benches      the benches that joined a run
//   allocations  every node id and plan row given out, with its state: in hand, programmed,
//                given back (shown not held: it may be given again), spent (may be held by a
//                module: never given again)
//   in_hand      the modules benches hold now, with when they were taken
//   modules      one row a module, as the log has it, with the bench that wrote it
//
// A trigger keeps the allocations' rule: programmed and spent are for good; only a given-back one
// is given again.
#pragma once

#include <QString>

class TDbSession;

inline constexpr int DB_SCHEMA_VERSION = 1;

// Makes or upgrades the tables; false with Error naming what the role lacks or what is wrong.
bool EnsureSchema(TDbSession& Session, QString& Error);
