/*
 * Turns profile text into edits of block fields, and a block back into profile text, with both
 * directions taking their keys from Fields(). Reading goes from syntax through format version and
 * single fields to the frequency, and the first failure ends it with a message that starts with
 * the source's name. Reading changes no block of the caller: the codes gather in Edits, which the
 * caller can merge or apply. Ok must be tested before Edits is used.
 */
#include "Profile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "Frequency.h"

namespace {

QString KnownKeys() {
    QStringList Keys{QString::fromLatin1(PROFILE_FORMAT_KEY)};
    for (const TField& Field : Fields()) Keys << Field.Key;
    Keys << QString::fromLatin1(FREQUENCY_KEY);
    return Keys.join(QStringLiteral(", "));
}

// A JSON value as it stands in the file, for messages.
QString Shown(const QJsonValue& Value) {
    // QJsonDocument takes only an array or an object at its top, so the value travels in an array
    // of one and the two brackets are cut off again: 868 is written as [868] and comes back as
    // 868. A text keeps its quotes, which lets a message show "868" and 868 apart.
    const QByteArray Text = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(Text.mid(1, Text.size() - 2));
}

// Two decimals, the precision at which profiles write and compare the frequency: 868.125 becomes
// 868.13.
double RoundedFrequency(double MHz) { return std::round(MHz * 100.0) / 100.0; }

TProfileResult Failed(const QString& Source, const QString& Message) {
    // Starts from a new result, so edits gathered before the failure are dropped and Ok stays
    // false.
    TProfileResult Result;
    Result.Error = Source + QStringLiteral(": ") + Message;
    return Result;
}

}  // namespace

TProfileResult ReadProfile(const QByteArray& Json, const QString& Source) {
    QJsonParseError Parse{};
    const QJsonDocument Document = QJsonDocument::fromJson(Json, &Parse);
    if (Parse.error != QJsonParseError::NoError)
        return Failed(Source, QStringLiteral("not valid JSON (%1 at character %2)")
                                  .arg(Parse.errorString())
                                  .arg(Parse.offset));
    if (!Document.isObject())
        return Failed(Source, QStringLiteral("a profile is one JSON object { ... }"));
    const QJsonObject Object = Document.object();

    const QString FormatKey = QString::fromLatin1(PROFILE_FORMAT_KEY);
    const QJsonValue Format = Object.value(FormatKey);
    if (Format.isUndefined())
        return Failed(Source, QStringLiteral("%1 is missing; this program reads %1 %2")
                                  .arg(FormatKey)
                                  .arg(PROFILE_FORMAT_VERSION));
    // The comparison is between numbers, so 1 and 1.0 both pass, while the text "1" fails on its
    // type.
    if (!Format.isDouble() || Format.toDouble() != PROFILE_FORMAT_VERSION)
        return Failed(Source, QStringLiteral("%1: %2 is not known; this program reads %1 %3")
                                  .arg(FormatKey, Shown(Format))
                                  .arg(PROFILE_FORMAT_VERSION));

    TProfileResult Result;
    // QJsonObject iterates in the order of its sorted keys, so with several bad fields the one
    // reported is the first by key, not the first in the file.
    for (auto Entry = Object.begin(); Entry != Object.end(); ++Entry) {
        const QString Key = Entry.key();
        // The frequency is no field of the block. It waits until after the loop, when the codes of
        // band and channel are both known.
        if (Key == FormatKey || Key == QLatin1String(FREQUENCY_KEY)) continue;
        const TField* Field = FieldByKey(Key);
        if (!Field)
            return Failed(Source, QStringLiteral("\"%1\" is not a profile field; the fields are %2")
                                      .arg(Key, KnownKeys()));
        // The type is tested before the value, so that a number written in quotes gets a message
        // about its type instead of a list that seems to contain it.
        if (!HasJsonType(*Field, Entry.value()))
            return Failed(Source, QStringLiteral("%1: %2 is %3, not %4; use %4: %5")
                                      .arg(Key, Shown(Entry.value()), JsonTypeName(Entry.value()),
                                           ExpectedJsonType(*Field), AllowedValues(*Field)));
        const std::optional<QByteArray> Code = CodeFromJson(*Field, Entry.value());
        if (!Code) {
            const QString Quote = Field->TextInJson ? QStringLiteral("a text of ") : QString();
            return Failed(Source,
                          QStringLiteral("%1: %2 is not allowed; use %3%4")
                              .arg(Key, Shown(Entry.value()), Quote, AllowedValues(*Field)));
        }
        Result.Edits.Set(*Field, *Code);
    }

    const QJsonValue Frequency = Object.value(QLatin1String(FREQUENCY_KEY));
    if (!Frequency.isUndefined()) {
        const QJsonValue Band = Object.value(QStringLiteral("band_mhz"));
        const QJsonValue Channel = Object.value(QStringLiteral("channel"));
        // Both must be in the profile itself: the block below starts as zeros, and a zero left in
        // Band or Channel would pass for a chosen code.
        if (Band.isUndefined() || Channel.isUndefined())
            return Failed(Source, QStringLiteral("%1 is given by band_mhz and channel; give both "
                                                 "with it, or leave it out")
                                      .arg(QLatin1String(FREQUENCY_KEY)));
        // A scratch block, used only to turn the edits into the codes that ChannelFrequencyMHz
        // takes.
        TModuleParams Params{};
        Result.Edits.ApplyTo(Params);
        const std::optional<double> Expected = ChannelFrequencyMHz(Params.Band, Params.Channel);
        // Expected is tested before it is dereferenced. The tolerance absorbs floating-point error
        // but stays below half of the last decimal: where 868.13 is expected, 868.125 is off by
        // 0.005 and refused.
        if (!Frequency.isDouble() || !Expected ||
            std::fabs(Frequency.toDouble() - RoundedFrequency(*Expected)) > 0.004)
            return Failed(Source, QStringLiteral("%1: %2 is not what band_mhz %3 and channel %4 "
                                                 "give (%5); correct it or leave it out")
                                      .arg(QLatin1String(FREQUENCY_KEY), Shown(Frequency),
                                           Shown(Band), Shown(Channel))
                                      .arg(RoundedFrequency(Expected.value_or(0)), 0, 'f', 2));
    }
    // Reached only when every check has passed. A profile with nothing but the format version gets
    // here too, with empty Edits.
    Result.Ok = true;
    return Result;
}

TProfileResult ReadProfileFile(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return Failed(Path, QStringLiteral("cannot be read (%1)").arg(File.errorString()));
    return ReadProfile(File.readAll(), Path);
}

QByteArray ProfileJson(const TModuleParams& Params) {
    // The text is put together by hand because a QJsonObject would sort the keys and lose the
    // order of Fields().
    QByteArray Text = "{\n";
    const auto Add = [&Text](const QString& Key, const QJsonValue& Value) {
        // The opening brace and line break are two bytes, so only the first entry goes without a
        // comma before it.
        if (Text.size() > 2) Text += ",\n";
        Text += "    \"" + Key.toUtf8() + "\": " + Shown(Value).toUtf8();
    };
    Add(QString::fromLatin1(PROFILE_FORMAT_KEY), PROFILE_FORMAT_VERSION);
    for (const TField& Field : Fields()) {
        Add(Field.Key, ValueJson(Field, Params));
        if (Field.Key == QLatin1String("channel")) {
            const std::optional<double> MHz = ChannelFrequencyMHz(Params.Band, Params.Channel);
            // Null is written when band and channel give no frequency, so the key is present
            // either way.
            Add(QString::fromLatin1(FREQUENCY_KEY),
                MHz ? QJsonValue(RoundedFrequency(*MHz)) : QJsonValue(QJsonValue::Null));
        }
    }
    return Text + "\n}\n";
}
