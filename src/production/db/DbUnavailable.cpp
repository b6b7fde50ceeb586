// A build without Qt SQL or libpq: a run in a database is refused before anything is sent.
#include "DbRunStorage.h"

TRunStorageResult OpenDbRunStorage(const TRunSettings&) {
    TRunStorageResult Result;
    Result.Error = QStringLiteral(
        "--db: this build of the program has no database support (it was built without Qt SQL "
        "and libpq)");
    return Result;
}
