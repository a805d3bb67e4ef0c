/*
 * One static table of limits and refusals serves both the lookups and the range check for the six
 * counter parameters. A value is tested in two independent steps: checkParameterBounds reads the
 * table row, and checkParameterPartner compares the value with one the caller supplies. Both give
 * a refusal code, which parameterRefusalText turns into the sentence to show.
 */
#include "ParameterRules.h"

namespace mirovex {

const QList<ParameterRule> &parameterRules()
{
    static const QList<ParameterRule> rules{
        {Parameter::Period, "period", "Period", 1, 300, Parameter::Frequency, ParameterRefusal::Silent},
        {Parameter::Frequency, "frequency", "Freq", 1, 300, Parameter::Period, ParameterRefusal::MessageA},
        {Parameter::Noise, "noise", "Noise", 50, 300, std::nullopt, ParameterRefusal::MessageA},
        {Parameter::Address, "address", "Address", 1, 255, std::nullopt, ParameterRefusal::MessageC},
        {Parameter::Flow, "flow", "Flow", 50, 150, std::nullopt, ParameterRefusal::MessageA},
        {Parameter::Index, "index", "Index", 1, 5000, std::nullopt, ParameterRefusal::MessageA},
    };
    return rules;
}

const ParameterRule &parameterRule(Parameter which)
{
    for (const ParameterRule &rule : parameterRules()) {
        if (rule.parameter == which)
            return rule;
    }
    // A Parameter without a row in the table would end here, which is undefined behaviour, so a
    // new enumerator needs its row first.
    Q_UNREACHABLE();
}

const ParameterRule *parameterRuleForWord(const QString &word)
{
    // The match is exact, case included. The returned pointer stays valid because the table is
    // static.
    for (const ParameterRule &rule : parameterRules()) {
        if (word == QLatin1String(rule.word))
            return &rule;
    }
    return nullptr;
}

ParameterRefusal checkParameterBounds(Parameter which, int value)
{
    const ParameterRule &rule = parameterRule(which);
    // Both limits are themselves accepted: for Noise, 50 and 300 pass while 49 and 301 give
    // MessageA.
    return value < rule.low || value > rule.high ? rule.outOfRange : ParameterRefusal::None;
}

ParameterRefusal checkParameterPartner(Parameter which, int value, int partnerValue)
{
    // The period must stay below the frequency: one fact, seen from both sides.
    switch (which) {
    // Equal values fail from either side: 60 against 60 is Silent here and MessageB for the
    // frequency.
    case Parameter::Period: return value < partnerValue ? ParameterRefusal::None : ParameterRefusal::Silent;
    case Parameter::Frequency: return value > partnerValue ? ParameterRefusal::None : ParameterRefusal::MessageB;
    default: return ParameterRefusal::None;
    }
}

QString parameterRefusalText(ParameterRefusal refusal)
{
    switch (refusal) {
    case ParameterRefusal::MessageA: return QStringLiteral("This is an invalid value. Please try again!!!");
    case ParameterRefusal::MessageB:
        return QStringLiteral("This is an invalid value. Period must be less than Frequency. Please try again!!!");
    case ParameterRefusal::MessageC: return QStringLiteral("This is an invalid address. Please try again!!!");
    case ParameterRefusal::None:
    case ParameterRefusal::Silent: break;
    }
    return {};
}

} // namespace mirovex
