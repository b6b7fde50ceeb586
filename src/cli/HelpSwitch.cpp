/*
 * Rewrites each argument that is exactly "/?" and skips index 0, the program's name.
 */
#include "HelpSwitch.h"

QStringList WithHelpSwitchSpelledOut(QStringList Arguments) {
    for (qsizetype At = 1; At < Arguments.size(); ++At)
        if (Arguments[At] == QLatin1String("/?")) Arguments[At] = QStringLiteral("--help");
    return Arguments;
}
