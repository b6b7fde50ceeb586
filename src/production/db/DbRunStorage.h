// A production run shared by several benches: its allocator and its record in the run's database.
// One connection a bench, worked in a thread of its own (a connection belongs to one thread);
// the stations' calls wait for it there, one after another.
//
// The database going away: Take answers Unavailable with the reason (no new module is started),
// the modules in hand are finished and their rows kept in the bench's pending note, synced to
// disk, so that they are recorded and "ok" may be told; the thread tries again every half second,
// and once the database is back it writes the note and the run goes on by itself.
#pragma once

#include <QString>
#include <memory>

#include "RunStorage.h"

// Connects, makes or upgrades the tables and joins the run named by the settings. An error when
// the database cannot be reached, the run was started with other settings, or the bench's name is
// taken: nothing is sent.
TRunStorageResult OpenDbRunStorage(const TRunSettings& Settings);
