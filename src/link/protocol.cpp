/*
 * Converts between the parameter block and the bytes on the line, and reads replies as text. The
 * conversions are plain memory copies, so reordering the struct's fields would change the frames.
 */
#include "protocol.h"

#include <cstring>

bool operator==(const TModuleParams& a, const TModuleParams& b) {
    return std::memcmp(&a, &b, sizeof(TModuleParams)) == 0;
}

void GetDefaultParams(TModuleParams& Params) {
    Params = {};
    Params.Channel = 20;
    Params.Band = 1;
    Params.RFDataRate = 3;
    Params.RFPower = 7;
    Params.BaudRate = 3;
    Params.DataBits = 2;
    Params.StopBits = 1;
    Params.Parity = 1;
}

QByteArray ParamsToBytes(const TModuleParams& Params) {
    return QByteArray(reinterpret_cast<const char*>(&Params), PARAMS_SIZE);
}

TModuleParams ParamsFromBytes(const QByteArray& Bytes, const TModuleParams& Fill) {
    TModuleParams Params = Fill;
    // Five bytes, for example, replace Channel to BaudRate and leave the rest as in Fill.
    std::memcpy(&Params, Bytes.constData(), std::min<qsizetype>(Bytes.size(), PARAMS_SIZE));
    return Params;
}

QByteArray WriteFrame(const TModuleParams& Params) { return CMD_WRITE + ParamsToBytes(Params); }

QString ReplyText(const QByteArray& Reply) { return QString::fromLatin1(Reply); }

TIdentification SplitIdentification(const QString& Text) {
    const qsizetype underscore = Text.indexOf(QLatin1Char('_'));  // -1 when there is none
    TIdentification Id;
    if (underscore > 0) Id.Model = Text.left(underscore);
    // The version starts four characters after the "_" (or at the fourth character without one).
    const qsizetype versionStart = underscore + 4;
    // In "AB_123V2" the underscore is at 2, so the version starts at 6 and is "V2". A text that
    // ends sooner leaves Version empty.
    if (versionStart < Text.size()) Id.Version = Text.mid(versionStart);
    return Id;
}

bool IsOkReply(const QString& Text) {
    return Text.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
}
