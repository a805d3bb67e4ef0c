// mirovex-gateway: every counter on one bus, polled around the clock and
// served to Prometheus and to Modbus TCP clients.
#include "gateway/GatewayProgram.h"

#include "mirovex_version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return mirovex::runGatewayProgram(arguments, out, err, QStringLiteral(MIROVEX_VERSION));
}
