/*
 * Extracts USB ids from hardware id text by pattern matching, and defines the port list as empty
 * on systems other than Windows.
 */
#include "PortDescriptions.h"

#include <QRegularExpression>

QString UsbIdFromHardwareId(const QString& HardwareId) {
    // Both ends must meet a delimiter or the text's edge, so VID_0403&PID_60011 doesn't match as
    // 6001.
    static const QRegularExpression Ids(
        QStringLiteral("(?:^|[\\\\&])VID_([0-9A-F]{4})&PID_([0-9A-F]{4})(?:$|[\\\\&])"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = Ids.match(HardwareId);
    if (!Match.hasMatch()) return {};
    return QStringLiteral("%1:%2").arg(Match.captured(1).toLower(), Match.captured(2).toLower());
}

#ifndef Q_OS_WIN
std::map<int, TPortDescription> SystemPortDescriptions() { return {}; }
#endif
