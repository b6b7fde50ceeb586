// The bench's own note of rows the database has not taken yet: while the database is away, a
// module's row (and what becomes of its allocation) is kept here, synced to disk, and written to
// the database when it is back; a bench started again on the run writes what the note holds
// before anything else. One file a run and bench, replaced whole at each change.
#pragma once

#include <QString>
#include <vector>

#include "RunStore.h"

// <data folder>/pelliwend/runs/<run>@<bench>.pending, the names percent-encoded.
QString PendingNotePath(const QString& Run, const QString& Bench);

bool SavePendingNote(const QString& Path, const std::vector<TDbRow>& Rows, QString& Error);
bool LoadPendingNote(const QString& Path, std::vector<TDbRow>& Rows, QString& Error);
