// The boundary of an event handler that can fail: its body runs inside, and whatever it throws goes
// to the error report there. Qt's libraries are built without exception support, so an exception
// must never unwind through the toolkit's frames that called the handler.
#pragma once

#include <utility>

#include "TApplication.h"

template <class Body>
void ReportingErrors(Body&& Run) {
    try {
        std::forward<Body>(Run)();
    } catch (...) {
        TApplication::ReportCurrentException();
    }
}
