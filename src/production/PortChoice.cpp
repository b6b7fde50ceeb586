/*
 * Sorts a port's text into a COM number or a device path, and gives the device and a description
 * for it later. Only the number is kept for a COM port, so its device is worked out when asked
 * for.
 */
#include "PortChoice.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "PortMap.h"

std::optional<TPortChoice> ParsePortChoice(const QString& Text) {
    static const QRegularExpression PortName(
        QRegularExpression::anchoredPattern(QStringLiteral("COM([0-9]{1,3})")),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = PortName.match(Text);
    TPortChoice Choice;
    if (Match.hasMatch()) {
        const int Port = Match.captured(1).toInt();
        // The pattern lets one to three digits through, so 0 and 256 to 999 are turned away here.
        if (Port < 1 || Port > 255) return std::nullopt;
        Choice.Port = Port;
        // Built from the number, so "com007" is named COM7.
        Choice.Name = QStringLiteral("COM%1").arg(Port);
        return Choice;
    }
    const bool IsPath = Text.contains(QLatin1Char('/')) || Text.startsWith(QLatin1String("\\\\"));
    if (!IsPath) return std::nullopt;
    Choice.Device = Text;
    Choice.Name = Text;
    return Choice;
}

QString ChoiceDevice(const TPortChoice& Choice) {
    return Choice.Port > 0 ? PortDevice(Choice.Port) : Choice.Device;
}

QString ChoiceDescription(const TPortChoice& Choice) {
    if (Choice.Port == 0) return Choice.Name;
    QString Device = PortDevice(Choice.Port);
    // A port link is shown by the device it leads to, which is what the user plugged in.
    const QFileInfo Entry(Device);
    if (Entry.isSymLink()) Device = Entry.symLinkTarget();
    return Device.isEmpty() ? Choice.Name : QStringLiteral("%1 (%2)").arg(Choice.Name, Device);
}
