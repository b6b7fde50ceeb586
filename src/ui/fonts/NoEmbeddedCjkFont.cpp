// Stands in for the font's source in a build without the embedded font.
#include "EmbeddedCjkFont.h"

QByteArray EmbeddedCjkFontData() { return {}; }

const char* EmbeddedCjkFontFamily() { return ""; }
