// A parameter block, and the identification, as the terminal shows them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "protocol.h"

// One "Label  value" line per field, with the frequency after the channel. A code the field does
// not know shows as "unknown (code N)".
QString BlockTable(const TModuleParams& Params);

// One line "Label: before -> after" for each field that differs; empty when none does.
QStringList BlockChanges(const TModuleParams& Before, const TModuleParams& After);

// "Node ID holds 0000, not 0002; Channel holds 20, not 7": what a module holds of a block that
// was written to it, for each field where the two differ.
QString NotHeld(const TModuleParams& Wanted, const TModuleParams& Held);

// Text from the module made safe for a terminal: printable ASCII stays, every other byte is
// written as \xNN.
QString PrintableText(const QByteArray& Bytes);
QString PrintableText(const QString& Latin1);
