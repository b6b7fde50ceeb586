// What the database tests share: a run's settings as the command line gives them, and a store
// on a connection of its own.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "DbAddress.h"
#include "DbSession.h"
#include "PgServer.h"
#include "RunDefinition.h"
#include "RunStore.h"

// Skips the test (and returns from it) when there is no server to test against.
#define REQUIRE_SERVER(Server)                                                    \
    do {                                                                          \
        if ((Server).Missing()) GTEST_SKIP() << (Server).Problem().toStdString(); \
        ASSERT_TRUE((Server).Running()) << (Server).Problem().toStdString();      \
    } while (false)

// The settings of a run: Extra are further options (--count 9, --plan FILE).
TRunSettings Settings(const QTemporaryDir& Dir, const QByteArray& Profile,
                      const QStringList& Extra = {});

struct Connected {
    explicit Connected(const QString& Connection);
    std::unique_ptr<TDbSession> Session;
    std::unique_ptr<TRunStore> Store;
    bool Open = false;
};
