// The forms name Windows faces ("MS Sans Serif", "新宋体" and the like), which stand-in faces
// replace here (TApplication::InstallFontSubstitutes). Qt takes a substitute only after the named
// face has failed to match, and each failure costs a search through every installed font. So each
// form face is resolved once, at start, to the first of its stand-ins that is installed, and made
// an alias of it in Qt's font database: a lookup by the Windows name then finds the stand-in at
// once. The fonts keep their Windows family names, and the substitutes stay for anything the
// aliases do not cover.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A face the forms name, with the installed faces that may stand in for it, in order of preference.
struct TFormFace {
    QString Name;
    QStringList StandIns;
    // A face that has become an alias of its stand-in needs no substitutes; a Latin face, which
    // merges other fonts in for characters it lacks, would otherwise be handed its fallbacks at
    // once, from a search through all fonts, instead of when a character is missing. The Chinese
    // faces keep theirs, which tell that the built font stands in for them (FormFonts.cpp).
    bool KeepsSubstitutes;
};

// The forms' faces. The Chinese ones start with BuiltCjkFamily, the font built for the window's
// own texts (EmbeddedCjkFont.h), unless it is empty: it spares the start an installed CJK
// collection.
QList<TFormFace> FormFaces(const QString& BuiltCjkFamily);
// The stand-ins of the Latin sans-serif and serif faces, which also stand in for the generic
// families of those names.
QStringList SansSerifStandIns();
QStringList SerifStandIns();

// True when Name now resolves to one of StandIns, tried in order; false when none is installed
// or this build of Qt offers no aliases (the substitutes then do the work, only more slowly).
bool ResolveFormFace(const QString& Name, const QStringList& StandIns);
// The same for the application's default face, which the platform names ("Sans Serif") and
// fontconfig resolves, to the first installed of the families that its configuration prefers:
// every line edit looks it up when it is made, before it takes the font of its form.
bool ResolveDefaultFace();
