#pragma once

#include <QStringList>

class QTextStream;

namespace mirovex {

// mirovex-gateway: reads its configuration, opens the link, starts the two
// servers and polls until SIGTERM. Returns the exit code: 0 after SIGTERM,
// 2 for a bad command line, configuration or link, 3 when a server cannot
// listen.
int runGatewayProgram(const QStringList &arguments, QTextStream &out, QTextStream &err, const QString &version);

} // namespace mirovex
