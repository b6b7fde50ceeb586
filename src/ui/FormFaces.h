// The forms name Windows faces ("MS Sans Serif", "新宋体" and the like), which stand-in faces
// replace here (TApplication::InstallFontSubstitutes). Qt takes a substitute only after the named
// face has failed to match, and each failure costs a search through every installed font. So each
// form face is resolved once, at start, to the first of its stand-ins that is installed, and made
// an alias of it in Qt's font database: a lookup by the Windows name then finds the stand-in at
// once. The fonts keep their Windows family names, and the substitutes stay for anything the
// aliases do not cover.
#pragma once

#include <QString>
#include <QStringList>

// True when Name now resolves to one of StandIns, tried in order; false when none is installed
// or this build of Qt offers no aliases (the substitutes then do the work, only more slowly).
bool ResolveFormFace(const QString& Name, const QStringList& StandIns);
// The same for the application's default face, which the platform names ("Sans Serif") and
// fontconfig resolves, to the first installed of the families that its configuration prefers:
// every line edit looks it up when it is made, before it takes the font of its form.
bool ResolveDefaultFace();
