// Stands in for the generated font source when the build could not make the font.
#include "EmbeddedCjkFont.h"

QByteArray EmbeddedCjkFontData() { return {}; }

const char* EmbeddedCjkFontFamily() { return ""; }
