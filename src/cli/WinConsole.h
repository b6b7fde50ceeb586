// The Windows console: a status line rewritten in place needs the terminal sequences that a
// console reads only with virtual terminal processing on (Windows 10 and later).
#pragma once

// Whether standard error is a console that now takes those sequences; turns the processing on the
// first time it is asked. False for an older console, a file or a pipe: they get plain lines.
bool ConsoleTakesStatusSequences();
