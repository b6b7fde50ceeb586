// The simulator's pseudo-terminal: the module talks on the master side, the tool opens the slave
// device. The simulator keeps a slave descriptor of its own open, so that the tool closing its
// side does not hang the master up.
#pragma once

#include <QString>

class TPty {
public:
    TPty() = default;
    ~TPty();
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    // Opens the pair with the slave raw at 9600 baud, 8N1; on failure Error() tells why.
    bool Open();
    // Closes both sides: whoever has the slave open sees the line hang up.
    void Close();

    // Bytes sent by the module that the tool has not read yet.
    int Unread() const;
    // Drops them.
    void DropUnread();

    int Master() const { return FMaster; }
    QString SlavePath() const { return FSlavePath; }
    QString Error() const { return FError; }

private:
    bool Fail(const char* What);

    int FMaster = -1;
    int FSlaveKeeper = -1;
    QString FSlavePath;
    QString FError;
};
