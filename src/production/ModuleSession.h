// The four requests to a module on one port, each with a plain outcome and, when it failed, a
// sentence that says how. Replies of fixed length end early (TKnownLengthLink); a read reply must
// be exactly one parameter block, a write or restore reply exactly "OK" (letter case ignored).
#pragma once

#include <QString>

#include "KnownLengthLink.h"
#include "PortChoice.h"
#include "protocol.h"

enum class TOutcome {
    Done,
    NoAnswer,  // nothing came back in time
    BadReply,  // an answer, but not the one that means success
};

class TModuleSession {
public:
    explicit TModuleSession(TPortChoice Port);

    // False with Failure() telling why (as the window's status tooltip tells it).
    bool Open();
    void Close();
    bool IsOpen() const { return FLink.IsOpen(); }
    // The device went away under the open port; Open() takes it up again once it is back.
    bool PortLost() const { return FLink.PortLost(); }

    TOutcome Identify(TIdentification& Id);
    TOutcome Read(TModuleParams& Params);
    TOutcome Write(const TModuleParams& Params);
    TOutcome RestoreDefaults();

    // Why the last exchange gave no reply; None after a reply.
    TKnownLengthLink::TNoReply NoReply() const { return FLink.NoReply(); }
    // What went wrong last, as a sentence.
    QString Failure() const { return FFailure; }
    const TPortChoice& Port() const { return FPort; }
    // "COM3 (/dev/ttyUSB2)" as it was when the port was last opened.
    QString Shown() const { return FShown; }

private:
    TOutcome Confirmed(const QByteArray& Request, const char* What);
    TOutcome NoAnswer();

    TPortChoice FPort;
    TKnownLengthLink FLink;
    QString FFailure;
    QString FShown;
};
