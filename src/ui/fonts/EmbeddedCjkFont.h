// A small CJK font holding only the glyphs of the window's own texts, the maker's data and the
// forms (PelliwendCJK-Bold.otf, cut by tools/cjk-font-subset). With it the window's Chinese labels
// never make a start open and map an installed CJK collection of some 20 MB. A build with
// PELLIWEND_EMBED_CJK_FONT off (Windows, by default) has none; then the installed CJK fonts stand
// in.
#pragma once

#include <QByteArray>
#include <QString>

// The font file, or an empty array when the build made none.
QByteArray EmbeddedCjkFontData();
const char* EmbeddedCjkFontFamily();

// Registers the font with the application the first time; returns its family, or an empty string
// when there is no such font or it could not be registered.
QString InstallEmbeddedCjkFont();
