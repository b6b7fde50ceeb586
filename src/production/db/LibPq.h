// libpq, loaded at its first use. Linked to the programs, it would bring some twenty libraries
// (TLS, Kerberos, LDAP, ...) into every start of the bench and of pelliwend-cli, about 7 ms and
// 5 MB, for runs that never name a database. Qt's PostgreSQL driver loads the same library when
// it connects. The types come from libpq's header; the few functions used here go through this
// file.
#pragma once

#include <libpq-fe.h>

#include <QString>

namespace LibPq {

// False, with Error set, when the library cannot be loaded or lacks a function used here.
bool Load(QString* Error = nullptr);

// The library's own functions of the same names (PQconninfoParse, ...); each loads the library
// first and fails as the function fails when it cannot (null, or CONNECTION_BAD).
PQconninfoOption* ConninfoParse(const char* Conninfo, char** Error);
void ConninfoFree(PQconninfoOption* Options);
void Freemem(void* Memory);
ConnStatusType Status(const PGconn* Connection);

}  // namespace LibPq
