// Carries out the series of SimSeriesOptions.h: after each reply the loop asks whether the module
// is due to leave; the series then takes the line down (or silences the module behind it), waits
// the gap, and brings the next module in, announced on stdout as "## module <n>" and its device
// unless it came behind the same one (module 1 is announced at the start, with its device).
#pragma once

#include "OpenWatch.h"
#include "PortLink.h"
#include "Pty.h"
#include "SimModule.h"
#include "SimOptions.h"

class TLineWriter;

class TSimSeries {
public:
    TSimSeries(TSimOptions& Live, TSimModule& Module, TPty& Pty, TOpenWatch& Users,
               TPortLink& Link);

    bool LeaveDue() const;
    enum class TLeft { NextHere, NextOnNewLine, LastGone, Failed };
    // The module in hand leaves and the next comes; Writer is the line's writer (for the last
    // reply to go out before a hang-up).
    TLeft Leave(TLineWriter& Writer);

private:
    TSimOptions& FLive;
    const TSimOptions FFirst;
    TSimModule& FModule;
    TPty& FPty;
    TOpenWatch& FUsers;
    TPortLink& FLink;
    std::size_t FNext = 0;
};
