// ports: COM1 to COM30 as the window lists them, the device each opens, whether it is there, and
// what the system knows of a USB device behind it.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>

#include "Command.h"
#include "Console.h"
#include "PortMap.h"

namespace {

constexpr int LISTED_PORTS = 30;

struct TPortLine {
    QString Name;
    QString Device;  // what the port opens; for a link, the link and where it leads
    QString Target;  // the device itself
    bool Present = false;
    QString Maker, Product, Serial, UsbId;
};

TPortLine Describe(int Port, const QList<QSerialPortInfo>& Known) {
    TPortLine Line;
    Line.Name = QStringLiteral("COM%1").arg(Port);
    Line.Device = PortDevice(Port);
    if (Line.Device.isEmpty()) return Line;
    const QFileInfo Entry(Line.Device);
    Line.Target = Entry.isSymLink() ? Entry.symLinkTarget() : Line.Device;
    Line.Present = Entry.exists();
    const QString Canonical = Entry.canonicalFilePath();
    for (const QSerialPortInfo& Info : Known) {
        // Windows names its ports \\.\COMn, which are no files; elsewhere the device files are
        // compared, so that a port link finds the device it leads to.
        const bool Same = Info.systemLocation().compare(Line.Device, Qt::CaseInsensitive) == 0 ||
                          (!Canonical.isEmpty() &&
                           QFileInfo(Info.systemLocation()).canonicalFilePath() == Canonical);
        if (!Same) continue;
        Line.Present = true;
        Line.Maker = Info.manufacturer();
        Line.Product = Info.description();
        Line.Serial = Info.serialNumber();
        if (Info.hasVendorIdentifier() && Info.hasProductIdentifier())
            Line.UsbId = QStringLiteral("%1:%2")
                             .arg(Info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                             .arg(Info.productIdentifier(), 4, 16, QLatin1Char('0'));
    }
    return Line;
}

QString SystemText(const TPortLine& Line) {
    QStringList Parts;
    if (!Line.Maker.isEmpty()) Parts << Line.Maker;
    if (!Line.Product.isEmpty()) Parts << Line.Product;
    if (!Line.Serial.isEmpty()) Parts << QStringLiteral("serial ") + Line.Serial;
    if (!Line.UsbId.isEmpty()) Parts << QStringLiteral("USB ") + Line.UsbId;
    return Parts.join(QStringLiteral(", "));
}

int RunPorts(const TCommandContext& Context) {
    const QList<QSerialPortInfo> Known = QSerialPortInfo::availablePorts();
    std::vector<TPortLine> Lines;
    for (int Port = 1; Port <= LISTED_PORTS; ++Port) Lines.push_back(Describe(Port, Known));

    if (Context.Parser.isSet(QStringLiteral("json"))) {
        QJsonArray Array;
        for (const TPortLine& Line : Lines) {
            QJsonObject Object{{QStringLiteral("port"), Line.Name},
                               {QStringLiteral("device"), Line.Device},
                               {QStringLiteral("present"), Line.Present}};
            if (Line.Target != Line.Device) Object[QStringLiteral("link_to")] = Line.Target;
            for (const auto& [Key, Value] : {std::pair{"maker", &Line.Maker},
                                             {"product", &Line.Product},
                                             {"serial_number", &Line.Serial},
                                             {"usb_id", &Line.UsbId}})
                if (!Value->isEmpty()) Object[QLatin1String(Key)] = *Value;
            Array.append(Object);
        }
        Print(QString::fromUtf8(QJsonDocument(Array).toJson(QJsonDocument::Indented)));
        return EXIT_DONE;
    }

    qsizetype Width = 6;
    const auto Shown = [](const TPortLine& Line) {
        if (Line.Device.isEmpty()) return QStringLiteral("(no device)");
        return Line.Target == Line.Device
                   ? Line.Device
                   : QStringLiteral("%1 -> %2").arg(Line.Device, Line.Target);
    };
    for (const TPortLine& Line : Lines) Width = std::max(Width, Shown(Line).size());
    PrintLine(QStringLiteral("%1  %2  %3  %4")
                  .arg(QStringLiteral("Port").leftJustified(5),
                       QStringLiteral("Device").leftJustified(Width), QStringLiteral("State  "),
                       QStringLiteral("Known to the system"))
                  .trimmed());
    for (const TPortLine& Line : Lines) {
        PrintLine(QStringLiteral("%1  %2  %3  %4")
                      .arg(Line.Name.leftJustified(5), Shown(Line).leftJustified(Width),
                           (Line.Present ? QStringLiteral("present") : QStringLiteral("missing")),
                           SystemText(Line))
                      .trimmed());
    }
    return EXIT_DONE;
}

}  // namespace

TCommand PortsCommand() {
    return {QStringLiteral("ports"),
            QStringLiteral("Lists COM1 to COM30, the device each opens and whether it is there."),
            QStringLiteral("[--json]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("json"), QStringLiteral("One JSON array, one object a port.")));
            },
            RunPorts};
}
