/*
 * Turns the field table into command-line options, and turns typed values or a profile file into
 * one set of edits. AddFieldOptions has to run on a parser before EditsFromOptions reads it, as
 * both walk Fields() and meet on Field.Option. The helpers that can fail have already printed the
 * reason through Complain, so a caller that gets nothing or false should not report it again.
 */
#include "CommandSupport.h"

#include "BlockText.h"
#include "Console.h"
#include "Profile.h"

namespace {

QString ValueName(const TField& Field) {
    if (Field.Kind == TField::TKind::Hex) return QStringLiteral("HEX");
    // A choice shows its values, joined as A|B|C, only with TextInJson set; other choices go on to
    // the unit tests.
    if (Field.Kind == TField::TKind::Choice && Field.TextInJson) {
        QStringList Values;
        for (const TField::TChoice& Choice : Field.Choices) Values << Choice.Value;
        return Values.join(QLatin1Char('|'));
    }
    // The unit is compared with its leading space.
    if (Field.Unit == QLatin1String(" MHz")) return QStringLiteral("MHZ");
    if (Field.Unit == QLatin1String(" bit/s")) return QStringLiteral("BPS");
    return QStringLiteral("N");
}

}  // namespace

void AddFieldOptions(QCommandLineParser& Parser) {
    for (const TField& Field : Fields()) {
        Parser.addOption(QCommandLineOption(
            Field.Option, QStringLiteral("%1: %2.").arg(Field.Label, AllowedValues(Field)),
            ValueName(Field)));
    }
}

std::optional<TEdits> EditsFromOptions(const QCommandLineParser& Parser) {
    TEdits Edits;
    for (const TField& Field : Fields()) {
        // Options not given add nothing, so empty edits are a valid result, distinct from nothing.
        if (!Parser.isSet(Field.Option)) continue;
        const QString Value = Parser.value(Field.Option);
        const std::optional<QByteArray> Code = CodeFromText(Field, Value);
        if (!Code) {
            Complain(QStringLiteral("--%1: \"%2\" is not allowed; use %3")
                         .arg(Field.Option, PrintableText(Value.toUtf8()), AllowedValues(Field)));
            return std::nullopt;
        }
        Edits.Set(Field, *Code);
    }
    return Edits;
}

std::optional<TEdits> EditsFromProfile(const QString& Path) {
    const TProfileResult Profile = ReadProfileFile(Path);
    if (!Profile.Ok) {
        Complain(Profile.Error);
        return std::nullopt;
    }
    return Profile.Edits;
}

int Failed(const QString& Message) {
    Complain(Message);
    return EXIT_FAILED;
}

bool OpenOrSay(TModuleSession& Session) {
    if (Session.Open()) return true;
    Complain(Session.Failure());
    return false;
}

QString IdentificationText(const TIdentification& Id) {
    return QStringLiteral("%1 %2").arg(PrintableText(Id.Model), PrintableText(Id.Version));
}
