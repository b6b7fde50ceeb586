// ports: COM1 to COM30 as the window lists them, the device each opens, whether it is there, and
// what the system knows of a USB device behind it. On Windows: the COM ports that exist, each with
// the system's device behind it.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#ifdef Q_OS_WIN
#include <windows.h>

#include <QRegularExpression>
#include <map>
#else
#include <QSerialPortInfo>
#endif

#include "BlockText.h"
#include "Command.h"
#include "CommandSupport.h"
#include "Console.h"
#include "ModuleSession.h"
#include "PortDescriptions.h"
#include "PortMap.h"

namespace {

// The upper end of the list where Qt enumerates the ports; the Windows listing has no such limit
// and goes by the names that exist, up to COM255.
constexpr int LISTED_PORTS = 30;

// One row of the listing. ListPorts fills what the system knows and Probed adds what the module
// said. An empty text means unknown: SystemText and the JSON leave it out.
struct TPortLine {
    QString Name;
    QString Device;  // what the port opens; for a link, the link and where it leads
    QString Target;  // the device itself
    bool Present = false;
    // UsbId is vendor and product id joined by a colon.
    QString Maker, Product, Serial, UsbId;
    QString SystemDevice;   // Windows: the device the COM name stands for, such as \Device\Serial0
    bool Answered = false;  // with --probe: a module answered the identify
    QString Model, Version;
};

#ifdef Q_OS_WIN
// Starts from every device name Windows knows and keeps the COM ports, so a port shows up even
// when Device Manager has no description for it. An empty list comes back when the names cannot be
// read.
std::vector<TPortLine> ListPorts() {
    std::vector<wchar_t> Names(1 << 16);
    // With no name given, the call returns all names at once and fails when the buffer is too
    // small, without saying how much it needs, hence the doubling. It begins at 65536 characters,
    // and the last size tried is 33554432; any other error ends the listing.
    while (QueryDosDeviceW(nullptr, Names.data(), DWORD(Names.size())) == 0) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || Names.size() > (1u << 24)) return {};
        Names.resize(Names.size() * 2);
    }
    // Takes one to three digits with no leading zero, so COM7 and COM255 pass and COM07 does not.
    // COM999 passes too and is dropped by the range check below.
    static const QRegularExpression Com(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::map<int, TPortLine> Found;
    // The names lie one after another, each ended by a null, and an empty name ends the list; the
    // +1 steps over the null.
    for (const wchar_t* Name = Names.data(); *Name; Name += wcslen(Name) + 1) {
        const QRegularExpressionMatch Match = Com.match(QString::fromWCharArray(Name));
        const int Port = Match.hasMatch() ? Match.captured(1).toInt() : 0;
        if (Port < 1 || Port > 255) continue;
        TPortLine Line;
        Line.Name = QStringLiteral("COM%1").arg(Port);
        // Both are set alike because there is no link to follow here, and RunPorts shows an arrow
        // only where they differ.
        Line.Device = Line.Target = PortDevice(Port);
        Line.Present = true;
        wchar_t Target[1024];
        // The buffer may receive several mappings, the current one first; reading up to the first
        // null takes just that one. On failure the field stays empty and the port is still listed.
        if (QueryDosDeviceW(Name, Target, DWORD(std::size(Target))))
            Line.SystemDevice = QString::fromWCharArray(Target);
        // The map's key is the number, so COM10 comes after COM9, which sorting by name would not
        // give.
        Found[Port] = Line;
    }
    // The names Device Manager shows, for the ports it has.
    for (const auto& [Port, Description] : SystemPortDescriptions()) {
        // Descriptions only add to rows found above; one for a port that has no device name makes
        // no row.
        const auto Line = Found.find(Port);
        if (Line == Found.end()) continue;
        Line->second.Product = Description.FriendlyName;
        Line->second.Maker = Description.Maker;
        Line->second.UsbId = Description.UsbId;
    }
    std::vector<TPortLine> Lines;
    for (const auto& Entry : Found) Lines.push_back(Entry.second);
    return Lines;
}
#else
// Builds the row of one port number. Known is read once by the caller and passed in, so the system
// is not enumerated again for each of the numbers.
TPortLine Describe(int Port, const QList<QSerialPortInfo>& Known) {
    TPortLine Line;
    Line.Name = QStringLiteral("COM%1").arg(Port);
    Line.Device = PortDevice(Port);
    // A number that stands for no device keeps its row, with Present false and nothing else filled
    // in.
    if (Line.Device.isEmpty()) return Line;
    const QFileInfo Entry(Line.Device);
    Line.Target = Entry.isSymLink() ? Entry.symLinkTarget() : Line.Device;
    // exists() follows a link, so a link whose device is unplugged counts as missing.
    Line.Present = Entry.exists();
    // Empty when the file does not exist. The comparison below has to check for that, or two files
    // that are both missing would count as the same device.
    const QString Canonical = Entry.canonicalFilePath();
    for (const QSerialPortInfo& Info : Known) {
        // Windows names its ports \\.\COMn, which are no files; elsewhere the device files are
        // compared, so that a port link finds the device it leads to.
        const bool Same = Info.systemLocation().compare(Line.Device, Qt::CaseInsensitive) == 0 ||
                          (!Canonical.isEmpty() &&
                           QFileInfo(Info.systemLocation()).canonicalFilePath() == Canonical);
        if (!Same) continue;
        // What the system enumerates counts as present, even where the file check above said no.
        Line.Present = true;
        Line.Maker = Info.manufacturer();
        Line.Product = Info.description();
        Line.Serial = Info.serialNumber();
        // Four hex digits each, padded with zeros: vendor 0x10c and product 0xea6 give
        // "010c:0ea6". With just one of the two known, the field stays empty.
        if (Info.hasVendorIdentifier() && Info.hasProductIdentifier())
            Line.UsbId = QStringLiteral("%1:%2")
                             .arg(Info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                             .arg(Info.productIdentifier(), 4, 16, QLatin1Char('0'));
    }
    return Line;
}

// Gives a row for each number, present or not, so the missing ones can be shown as such.
std::vector<TPortLine> ListPorts() {
    const QList<QSerialPortInfo> Known = QSerialPortInfo::availablePorts();
    std::vector<TPortLine> Lines;
    for (int Port = 1; Port <= LISTED_PORTS; ++Port) Lines.push_back(Describe(Port, Known));
    return Lines;
}
#endif

// Joins only the parts that are known, so no stray commas appear: a port with just serial 12 and
// an id gives "serial 12, USB 010c:0ea6".
QString SystemText(const TPortLine& Line) {
    QStringList Parts;
    if (!Line.Maker.isEmpty()) Parts << Line.Maker;
    if (!Line.Product.isEmpty()) Parts << Line.Product;
    if (!Line.Serial.isEmpty()) Parts << QStringLiteral("serial ") + Line.Serial;
    if (!Line.UsbId.isEmpty()) Parts << QStringLiteral("USB ") + Line.UsbId;
    if (!Line.SystemDevice.isEmpty()) Parts << Line.SystemDevice;
    return Parts.join(QStringLiteral(", "));
}

// Asks each present port in turn who is there; only the ports where a module answered stay.
std::vector<TPortLine> Probed(const std::vector<TPortLine>& Lines) {
    std::vector<TPortLine> Answered;
    // A copy on purpose: the answer is written into it while the caller's list stays as it was.
    for (TPortLine Line : Lines) {
        const std::optional<TPortChoice> Choice = ParsePortChoice(Line.Name);
        if (!Line.Present || !Choice) continue;
        // Lives for one turn of the loop, so one port's session is gone before the next one is
        // opened.
        TModuleSession Session(*Choice);
        TIdentification Id;
        // A port that will not open and one where nothing answers are treated alike: left out
        // without a message.
        if (!Session.Open() || Session.Identify(Id) != TOutcome::Done) continue;
        Line.Answered = true;
        // These texts come from the module, so they are made printable before they reach the
        // terminal.
        Line.Model = PrintableText(Id.Model);
        Line.Version = PrintableText(Id.Version);
        Answered.push_back(Line);
    }
    return Answered;
}

int RunPorts(const TCommandContext& Context) {
    const bool Probe = Context.Parser.isSet(QStringLiteral("probe"));
    // Kept beside the probed list because the message below needs the number of ports that were
    // there to ask.
    const std::vector<TPortLine> Present = ListPorts();
    const std::vector<TPortLine> Lines = Probe ? Probed(Present) : Present;
    // With --json this message is skipped: a script still gets an array, an empty one, and learns
    // of the failure from the exit status.
    if (Probe && Lines.empty() && !Context.Parser.isSet(QStringLiteral("json")))
        return Failed(QStringLiteral("no module answered on the ports present (%1 asked)")
                          .arg(std::count_if(Present.begin(), Present.end(),
                                             [](const TPortLine& L) { return L.Present; })));

    if (Context.Parser.isSet(QStringLiteral("json"))) {
        QJsonArray Array;
        for (const TPortLine& Line : Lines) {
            QJsonObject Object{{QStringLiteral("port"), Line.Name},
                               {QStringLiteral("device"), Line.Device},
                               {QStringLiteral("present"), Line.Present}};
            if (Line.Target != Line.Device) Object[QStringLiteral("link_to")] = Line.Target;
            // The first pair spells out its type, from which the compiler takes that of the braced
            // ones after it. A key is written only when its value is known, so readers must expect
            // it to be absent.
            for (const auto& [Key, Value] : {std::pair{"maker", &Line.Maker},
                                             {"product", &Line.Product},
                                             {"serial_number", &Line.Serial},
                                             {"usb_id", &Line.UsbId},
                                             {"system_device", &Line.SystemDevice},
                                             {"model", &Line.Model},
                                             {"version", &Line.Version}})
                if (!Value->isEmpty()) Object[QLatin1String(Key)] = *Value;
            Array.append(Object);
        }
        Print(QString::fromUtf8(QJsonDocument(Array).toJson(QJsonDocument::Indented)));
        return Probe && Lines.empty() ? EXIT_FAILED : EXIT_DONE;
    }

    // The length of the heading "Device", the least the column may be.
    qsizetype Width = 6;
    // Used both to measure the column and to fill it, so the two cannot disagree.
    const auto Shown = [](const TPortLine& Line) {
        if (Line.Device.isEmpty()) return QStringLiteral("(no device)");
        return Line.Target == Line.Device
                   ? Line.Device
                   : QStringLiteral("%1 -> %2").arg(Line.Device, Line.Target);
    };
    for (const TPortLine& Line : Lines) Width = std::max(Width, Shown(Line).size());
    // The third headings are padded to the width of their cells: 13 for a module, 7 for "present"
    // or "missing".
    PrintLine(QStringLiteral("%1  %2  %3  %4")
                  .arg(QStringLiteral("Port").leftJustified(5),
                       QStringLiteral("Device").leftJustified(Width),
                       Probe ? QStringLiteral("Module       ") : QStringLiteral("State  "),
                       QStringLiteral("Known to the system"))
                  .trimmed());
    for (const TPortLine& Line : Lines) {
        // "PW433 1.0" is padded from 9 to 13 characters; a longer text is not cut and pushes the
        // rest of its row to the right.
        const QString State =
            Probe ? QStringLiteral("%1 %2").arg(Line.Model, Line.Version).leftJustified(13)
                  : (Line.Present ? QStringLiteral("present") : QStringLiteral("missing"));
        // All four texts go into one arg call, so a percent sign and digit inside a product name
        // is not taken for a placeholder.
        PrintLine(QStringLiteral("%1  %2  %3  %4")
                      .arg(Line.Name.leftJustified(5), Shown(Line).leftJustified(Width), State,
                           SystemText(Line))
                      .trimmed());
    }
    return EXIT_DONE;
}

}  // namespace

TCommand PortsCommand() {
    return {QStringLiteral("ports"),
#ifdef Q_OS_WIN
            QStringLiteral("Lists the COM ports that exist and the device behind each."),
#else
            QStringLiteral("Lists COM1 to COM30, the device each opens and whether it is there."),
#endif
            QStringLiteral("[--probe] [--json]"),
            [](QCommandLineParser& Parser) {
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("json"), QStringLiteral("One JSON array, one object a port.")));
                Parser.addOption(QCommandLineOption(
                    QStringLiteral("probe"),
                    QStringLiteral("Ask a module on each present port who it is (this sends "
                                   "bytes to every port) and list the ports that answered, with "
                                   "model and version.")));
            },
            RunPorts};
}
