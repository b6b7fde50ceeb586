// "/?", the help switch of Windows programs, taken as --help wherever --help is.
#pragma once

#include <QStringList>

QStringList WithHelpSwitchSpelledOut(QStringList Arguments);
