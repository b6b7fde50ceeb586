// Where a run keeps its allocator and its record. Opening it for a resumed run seeds the
// allocator with what the record shows as spent, so that the stations start from there.
#pragma once

#include <QStringList>
#include <memory>

#include "NodeAllocator.h"
#include "RunRecord.h"
#include "RunSettings.h"

struct TRunStorage {
    std::unique_ptr<TNodeAllocator> Allocator;
    std::unique_ptr<TRunRecord> Record;  // none when the run keeps no record
    QStringList Notices;                 // what the opening found and set right, for the user
    int Resumed = 0;                     // modules programmed before, as the record shows
};

struct TRunStorageResult {
    std::unique_ptr<TRunStorage> Storage;  // empty when it cannot be opened
    QString Error;                         // then why, in one sentence; nothing was sent
    bool NeedsPassword = false;  // the run's database asked for a password and none was found
    bool WrongInput = false;     // the log given is missing or cannot be read whole (status 2)
};

// The allocator alone, as a run has it before its storage is opened.
std::unique_ptr<TNodeAllocator> MakeLocalAllocator(const TRunSettings& Settings);

// The CSV log of --log (or none) and an allocator in this process.
TRunStorageResult OpenRunStorage(const TRunSettings& Settings);
