/*
 * Translates module outcomes to words and back through one table, and sorts them by what follows
 * for the allocation and the module.
 */
#include "Outcome.h"

#include <array>
#include <utility>

namespace {

// An outcome missing here gets an empty word. The words must stay distinct, or reading one back
// gives the first match.
constexpr std::array<std::pair<TModuleOutcome, const char*>, 8> WORDS{{
    {TModuleOutcome::Ok, "ok"},
    {TModuleOutcome::VerifyFailed, "verify failed"},
    {TModuleOutcome::Failed, "failed"},
    {TModuleOutcome::NoAnswer, "no answer"},
    {TModuleOutcome::MayHold, "may hold"},
    {TModuleOutcome::Refused, "refused"},
    {TModuleOutcome::Interrupted, "interrupted"},
    {TModuleOutcome::AlreadyProgrammed, "already programmed"},
}};

}  // namespace

QString OutcomeWord(TModuleOutcome Outcome) {
    for (const auto& [Value, Word] : WORDS)
        if (Value == Outcome) return QLatin1String(Word);
    return {};
}

// The match is exact, letter case included: "OK" gives nothing.
std::optional<TModuleOutcome> OutcomeFromWord(const QString& Word) {
    for (const auto& [Value, Text] : WORDS)
        if (Word == QLatin1String(Text)) return Value;
    return std::nullopt;
}

bool KeepsItsAllocation(TModuleOutcome Outcome) {
    return Outcome == TModuleOutcome::Ok || Outcome == TModuleOutcome::MayHold ||
           Outcome == TModuleOutcome::AlreadyProgrammed;
}

// MayHold is in both groups: its allocation stays taken and the module is set aside. Refused and
// Interrupted are in neither.
bool SetsAside(TModuleOutcome Outcome) {
    return Outcome == TModuleOutcome::VerifyFailed || Outcome == TModuleOutcome::Failed ||
           Outcome == TModuleOutcome::NoAnswer || Outcome == TModuleOutcome::MayHold;
}
