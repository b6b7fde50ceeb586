// The configuration window's own font configuration. Fontconfig's configuration of the system
// takes some 5 ms to read at every start (about fifty files of rules, most of them aliases between
// families the window never asks for), and every font that it makes available is listed by Qt and
// weighed at every font match. The window shows only its form faces' stand-ins (FormFaces.h), so
// it starts with a configuration of its own, made at each start and kept in memory only:
//   - the system's main configuration file (its font and cache folders and its own few rules), with
//     only those files of its conf.d that set how fonts are drawn, load the user's and the local
//     configuration, select fonts or synthesise styles (numbers 00-29, 50-59, 70-99 by the
//     folder's convention), so that every glyph is drawn as before;
//   - in place of the family aliases (30-49, 60-69): the generic sans-serif and serif families
//     stand for the first installed of the form faces' stand-ins, as they do on this system;
//   - fonts only of the stand-ins' families, of the desktop's default family and of the Chinese
//     stand-ins where installed, so that a Chinese text still finds a font.
// Fonts installed or removed later are found as fontconfig finds them. When a form face has no
// stand-in among them, the desktop's default family is not installed, or the environment names a
// configuration of its own (FONTCONFIG_FILE and the like), the system's configuration stays. Nothing is put in the environment, so programs
// that the window starts (the browser, the help's viewer) keep the system's fonts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TFormFace;

// A file's content, or a null array when it cannot be read.
using TReadRules = std::function<QByteArray(const QString& Path)>;

// The configuration's text for Faces, the desktop's default family DefaultFamily (a generic name
// or a family) and the system's main configuration file SystemConfig; empty when that file has
// no conf.d to take rules from. ConfDFiles: the names in that conf.d folder, whose kept files
// Read gives.
QByteArray FormFontConfigText(const QList<TFormFace>& Faces, const QString& DefaultFamily,
                              const QByteArray& SystemConfig, const QString& ConfD,
                              const QStringList& ConfDFiles, const TReadRules& Read);

// Starts making the configuration for Faces, in a thread of its own: call it before the
// application object is made, whose making it overlaps.
void PrepareFormFontConfig(const QList<TFormFace>& Faces);
// Once the application object is made and before anything asks for a font: makes the prepared
// configuration fontconfig's current one (made again, here, when the desktop names a default
// family of its own). False when the system's configuration stays.
bool UseFormFontConfig();
// Both at once, for a start that has its application object already.
bool UseFormFontConfig(const QList<TFormFace>& Faces);
