// Where the run's database is: what --db names (a libpq connection string such as
// "host=db.factory port=5432 dbname=production", a postgresql:// URI, or a service name from the
// service file), checked by libpq's own reader. The password never comes this way: libpq finds it
// in the password file (PGPASSFILE, ~/.pgpass) or the service file, or the bench window asks.
#pragma once

#include <QString>
#include <optional>

struct TDbAddress {
    // keyword='value' pairs, each value quoted as libpq reads it, with limits on how long a
    // connection waits for an unreachable server or a dead line unless given
    QString Options;
    QString Server;  // for messages: "host db.factory, port 5432, database production"
};

struct TDbAddressResult {
    std::optional<TDbAddress> Address;
    QString Error;  // one sentence, when Address is empty
};

TDbAddressResult ParseDbAddress(const QString& Text);
