/*
 * Maps each setting to the name of its write export.
 */
#include "DeviceCommands.h"

namespace mirovex {

QString parameterExportName(Parameter which)
{
    switch (which) {
    case Parameter::Period: return QStringLiteral("WritePeriod");
    case Parameter::Frequency: return QStringLiteral("WriteFreq");
    case Parameter::Noise: return QStringLiteral("WriteNoise");
    case Parameter::Address: return QStringLiteral("WriteAddress");
    case Parameter::Flow: return QStringLiteral("WriteFlow");
    case Parameter::Index: return QStringLiteral("WriteIndex");
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn about
    // an unhandled setting.
    return {};
}

} // namespace mirovex
