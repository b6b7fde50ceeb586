// What several commands share: the field options, reading them and a profile into edits, opening
// the module's port, and saying what failed.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "Fields.h"
#include "ModuleSession.h"

// One option per field: --channel 20, --band 868, ...
void AddFieldOptions(QCommandLineParser& Parser);
// The values of the field options given; nothing after saying which value is wrong.
std::optional<TEdits> EditsFromOptions(const QCommandLineParser& Parser);
// A profile file's fields; nothing after saying what is wrong with it.
std::optional<TEdits> EditsFromProfile(const QString& Path);

// Says Message and gives EXIT_FAILED.
int Failed(const QString& Message);

// Opens the session's port; false after saying why.
bool OpenOrSay(TModuleSession& Session);

// "PW433 1.0", safe for a terminal.
QString IdentificationText(const TIdentification& Id);
