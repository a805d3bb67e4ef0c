#pragma once

#include "DeviceOperations.h"

#include <QList>
#include <QString>

#include <optional>

namespace mirovex {

// How a parameter value is refused. The main window shows the messages in an
// information box; the command-line tool prints them.
enum class ParameterRefusal {
    None, // the value may be written
    Silent, // refused without a message (the period)
    MessageA, // value out of range
    MessageB, // frequency not above the period
    MessageC, // address out of range
};

// The bounds and cross-check of one parameter, for the main window's
// parameter boxes and the command-line tool alike.
struct ParameterRule {
    Parameter parameter;
    const char *word; // its name on the command line
    const char *caption; // the label above its box, also its auxiliary field's name
    int low;
    int high;
    // The parameter this one is checked against (period against frequency
    // and back), if any.
    std::optional<Parameter> partner;
    // How a value outside low-high (or an empty text) is refused.
    ParameterRefusal outOfRange;
};

const ParameterRule &parameterRule(Parameter which);
// The rule of a command-line word ("period", "frequency", ...), if any.
const ParameterRule *parameterRuleForWord(const QString &word);
// All six, in the order of the parameter boxes.
const QList<ParameterRule> &parameterRules();

// Lower and upper bound, in that order.
ParameterRefusal checkParameterBounds(Parameter which, int value);
// The cross-check against the partner's value; None for a parameter without one.
ParameterRefusal checkParameterPartner(Parameter which, int value, int partnerValue);

// The reason shown for a refusal with a message; empty for None and Silent.
QString parameterRefusalText(ParameterRefusal refusal);

} // namespace mirovex
