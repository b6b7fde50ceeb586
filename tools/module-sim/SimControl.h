// Faults switched while the simulator runs, for soak tests and demonstrations. With --control the
// simulator reads commands from its standard input, one a line, and confirms each on stdout with
// "## " and the command as soon as it holds:
//   answer | silent         answer requests, or take them without acting or answering
//   delay <ms>              wait this long before each reply (0: at once)
//   split <ms>              send each reply in two bursts this far apart (0: in one)
//   ok <hex>                the bytes that write and restore answer with, before CR LF
//   reply <hex> | reply off answer every request with exactly these bytes (still acting on it)
//   send <hex>              send these bytes now, unasked
//   hangup <ms>             hang the line up now and remove the port link; a new device (and the
//                           link to it) comes <ms> later, announced as "## back <device>"
//   clear                   every fault as the command line set it
// Anything else is answered with "## ? " and the line.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <optional>

#include "OpenWatch.h"
#include "PortLink.h"
#include "Pty.h"
#include "SimModule.h"
#include "SimOptions.h"

class TLineWriter;

class TSimControl {
public:
    // Live is what the module and the loop answer by; "clear" goes back to what it holds now.
    TSimControl(TSimOptions& Live, TSimModule& Module, TPty& Pty, TOpenWatch& Users,
                TPortLink& Link);

    // The descriptor to watch for commands; -1 once standard input has closed.
    int Fd() const { return FFd; }
    // Reads the waiting commands and carries them out. False when the line failed.
    bool Take(TLineWriter& Writer);

    // While the line is down: how long until it comes back (for poll), else -1.
    int MsUntilReturn() const;
    // Brings the line back once its time has come. False when no new device could be made.
    bool ReturnIfDue();
    bool LineDown() const { return FReturnAfterMs.has_value(); }

private:
    bool Run(const QByteArray& Line, TLineWriter& Writer);
    void Confirm(const QByteArray& Line);

    TSimOptions& FLive;
    const TSimOptions FInitial;
    TSimModule& FModule;
    TPty& FPty;
    TOpenWatch& FUsers;
    TPortLink& FLink;
    int FFd = 0;
    QByteArray FPending;
    std::optional<int> FReturnAfterMs;
    QElapsedTimer FDownFor;
};
