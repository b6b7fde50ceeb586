// The CTest fixture's setup: a template cluster that each test's server copies.
#include <QCoreApplication>
#include <cstdio>

#include "PgServer.h"

int main(int argc, char** argv) {
    QCoreApplication Application(argc, argv);
    const QStringList Arguments = QCoreApplication::arguments();
    if (Arguments.size() != 2) {
        std::fprintf(stderr, "usage: pelliwend-pg-template FOLDER\n");
        return 2;
    }
    if (PgServer::BinDir().isEmpty()) {
        std::printf("no PostgreSQL server programs: the database tests skip\n");
        return 0;
    }
    QString Problem;
    if (!PgServer::MakeTemplate(Arguments[1], Problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(Problem));
        return 1;
    }
    return 0;
}
