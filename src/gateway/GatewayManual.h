#pragma once

#include "GatewayConfig.h"

#include <QList>
#include <QString>

namespace mirovex {

// The parts of mirovex-gateway's manual page that its tables say, as roff,
// each ending with a newline. The page's prose stays in its template.
struct GatewayManualSections {
    QString synopsisOptions; // "[--flag VALUE]" groups: every flag, then --config
    QString options; // OPTIONS: a tagged paragraph per flag, then the program's own options
    QString configurationKeys; // CONFIGURATION FILE: a tagged paragraph per INI key, with or without a flag
    QString exitStatus; // EXIT STATUS: a tagged paragraph per code
};

GatewayManualSections gatewayManualSections(const QList<GatewayKey> &keys, const QList<GatewayHelpItem> &programOptions,
                                            const QList<GatewayExitCode> &exitCodes);

// The page from its template: the lines @SYNOPSIS_OPTIONS@, @OPTIONS@,
// @CONFIGURATION_KEYS@ and @EXIT_STATUS@ become those sections. Empty, with
// the reason in *error, when one is missing or another @NAME@ is left.
QString fillGatewayManualTemplate(const QString &templateText, const GatewayManualSections &sections, QString *error);

} // namespace mirovex
