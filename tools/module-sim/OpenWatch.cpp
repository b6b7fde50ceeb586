/*
 * Counts the openings and closings that inotify reports for one device. Start resets the count,
 * and both queries first drain the queued events, so they answer from the current state. The last
 * closing is remembered until TakeLastClose fetches it.
 */
#include "OpenWatch.h"

#include <QFile>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

TOpenWatch::~TOpenWatch() {
    if (FFd >= 0) close(FFd);
}

bool TOpenWatch::Start(const QString& Device) {
    if (FFd >= 0) close(FFd);  // a device before this one
    FUsers = 0;
    FLastClosed = false;
    // Non-blocking, so that the read loop in Update ends when the queue is empty.
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) return false;
    if (inotify_add_watch(FFd, QFile::encodeName(Device).constData(), IN_OPEN | IN_CLOSE) < 0) {
        close(FFd);
        FFd = -1;
        return false;
    }
    return true;
}

void TOpenWatch::Update() {
    if (FFd < 0) return;
    alignas(inotify_event) char Buffer[4096];
    ssize_t Count;
    while ((Count = read(FFd, Buffer, sizeof Buffer)) > 0) {
        for (ssize_t At = 0; At + static_cast<ssize_t>(sizeof(inotify_event)) <= Count;) {
            inotify_event Event;
            std::memcpy(&Event, Buffer + At, sizeof Event);
            if (Event.mask & IN_OPEN) ++FUsers;
            // Two openings and two closings count 1, 2, 1, 0, and just the last sets the flag. A
            // closing without a counted opening is ignored, so the count cannot go negative.
            if ((Event.mask & IN_CLOSE) && FUsers > 0 && --FUsers == 0) FLastClosed = true;
            At += static_cast<ssize_t>(sizeof(inotify_event) + Event.len);
        }
    }
}

bool TOpenWatch::InUse() {
    Update();
    return FFd < 0 || FUsers > 0;
}

bool TOpenWatch::TakeLastClose() {
    Update();
    // Also when the device has been opened again since: nothing was sent to the new opening yet.
    const bool Closed = FLastClosed;
    FLastClosed = false;
    return Closed;
}

#else

TOpenWatch::~TOpenWatch() = default;
bool TOpenWatch::Start(const QString&) { return false; }
void TOpenWatch::Update() {}
bool TOpenWatch::InUse() { return true; }
bool TOpenWatch::TakeLastClose() { return false; }

#endif
