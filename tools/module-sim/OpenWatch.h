// Follows who has the simulator's device open, besides the simulator itself. A real port that
// nobody has open receives nothing, so the simulator drops what it would send meanwhile and
// flushes what the tool left unread when it closed its port; otherwise the next opening would
// start with an old reply.
#pragma once

#include <QString>

class TOpenWatch {
public:
    TOpenWatch() = default;
    ~TOpenWatch();
    TOpenWatch(const TOpenWatch&) = delete;
    TOpenWatch& operator=(const TOpenWatch&) = delete;

    // Call before anyone else can know the device; again for each new device. Without a watch (the
    // system offers none) the device counts as always in use.
    bool Start(const QString& Device);
    int Fd() const { return FFd; }

    // Both read the pending openings and closings without blocking.
    bool InUse();
    // True once after the last user closed the device (even if it was opened again since).
    bool TakeLastClose();

private:
    void Update();

    int FFd = -1;
    int FUsers = 0;
    bool FLastClosed = false;
};
