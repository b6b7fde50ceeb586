/*
 * Loads libpq at run time and forwards calls to four of its functions. Whichever wrapper runs
 * first fills one static table; later calls reuse it, so a failed load is not tried again and its
 * message stays the same.
 */
#include "LibPq.h"

#include <QLibrary>
#include <type_traits>

namespace {

struct TFunctions {
    decltype(&PQconninfoParse) ConninfoParse = nullptr;
    decltype(&PQconninfoFree) ConninfoFree = nullptr;
    decltype(&PQfreemem) Freemem = nullptr;
    decltype(&PQstatus) Status = nullptr;
    bool Ok = false;
    QString Error;
};

const TFunctions& Functions() {
    static const TFunctions Loaded = [] {
        TFunctions F;
        // Kept loaded for the program's life, as a linked library would be.
        static QLibrary Library(QStringLiteral("pq"), 5);
        if (!Library.load()) {
            F.Error = QStringLiteral("libpq cannot be loaded: %1").arg(Library.errorString());
            return F;
        }
        const auto Resolve = [](auto& Function, const char* Name) {
            Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(
                Library.resolve(Name));
            return Function != nullptr;
        };
        // The chain stops at the first name that does not resolve, so the library's error text
        // read below is about that name.
        F.Ok = Resolve(F.ConninfoParse, "PQconninfoParse") &&
               Resolve(F.ConninfoFree, "PQconninfoFree") && Resolve(F.Freemem, "PQfreemem") &&
               Resolve(F.Status, "PQstatus");
        if (!F.Ok)
            F.Error = QStringLiteral("libpq lacks a function: %1").arg(Library.errorString());
        return F;
    }();
    return Loaded;
}

}  // namespace

namespace LibPq {

bool Load(QString* Error) {
    const TFunctions& F = Functions();
    if (!F.Ok && Error) *Error = F.Error;
    return F.Ok;
}

PQconninfoOption* ConninfoParse(const char* Conninfo, char** Error) {
    // Cleared before the load is tried, so after a failed load the caller finds a null message and
    // not an old pointer.
    if (Error) *Error = nullptr;
    return Load() ? Functions().ConninfoParse(Conninfo, Error) : nullptr;
}

void ConninfoFree(PQconninfoOption* Options) {
    // The pointer is tested first, so releasing null does not load the library.
    if (Options && Load()) Functions().ConninfoFree(Options);
}

void Freemem(void* Memory) {
    if (Memory && Load()) Functions().Freemem(Memory);
}

ConnStatusType Status(const PGconn* Connection) {
    return Load() ? Functions().Status(Connection) : CONNECTION_BAD;
}

}  // namespace LibPq
