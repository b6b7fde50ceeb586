// A pseudo-terminal pair in raw mode: the test plays the module on the master side while the code
// under test opens the slave device by its path.
#pragma once

#include <QByteArray>
#include <QString>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsValid() const;
    QString SlavePath() const;
    // Writes Bytes to the master side at once (no pacing).
    bool Write(const QByteArray& Bytes);
    // Collects what the slave side sent, waiting up to Milliseconds for the first byte and then
    // until the line has been silent for 50 ms.
    QByteArray Read(int Milliseconds);
    // Whether the slave side has sent something not yet read, without taking it.
    bool HasInput() const;
    // The terminal's size as a program on the slave side asks for it.
    bool SetWindowSize(int Columns, int Rows);
    // Closes the master side: the slave side hangs up.
    void CloseMaster();

private:
    int FMaster = -1;
    int FSlaveKeeper = -1;  // keeps the slave configured while the code under test is not on it
    QString FSlavePath;
};
