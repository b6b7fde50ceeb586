// Profiles: a parameter block, or part of one, as a JSON file. The object holds the format version
// and the fields under the keys of Fields(); fields left out keep what the module holds. The
// frequency that read writes beside band and channel may stay in a profile, but only as band and
// channel give it.
#pragma once

#include <QByteArray>
#include <QString>

#include "Fields.h"

inline constexpr int PROFILE_FORMAT_VERSION = 1;
inline constexpr char PROFILE_FORMAT_KEY[] = "format_version";
inline constexpr char FREQUENCY_KEY[] = "frequency_mhz";

struct TProfileResult {
    bool Ok = false;
    TEdits Edits;
    QString Error;  // names the field and what it allows
};

// Json is the file's content; Source names it in messages.
TProfileResult ReadProfile(const QByteArray& Json, const QString& Source);
TProfileResult ReadProfileFile(const QString& Path);

// The whole block as a profile, fields in the order of Fields(), the frequency after the channel.
QByteArray ProfileJson(const TModuleParams& Params);
