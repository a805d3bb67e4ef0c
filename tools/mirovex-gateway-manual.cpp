// mirovex-gateway-manual TEMPLATE PAGE: writes mirovex-gateway's manual
// page, its options, configuration keys and exit codes filled in from the
// tables the program parses with and prints as --help. Run by the build
// (dist/).
#include "device/records/RoffText.h"
#include "gateway/GatewayManual.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: mirovex-gateway-manual TEMPLATE PAGE\n", stderr);
        return 2;
    }
    const mirovex::GatewayManualSections sections = mirovex::gatewayManualSections(
        mirovex::gatewayKeys(), mirovex::gatewayProgramOptions(), mirovex::gatewayExitCodes());
    QString error;
    if (!mirovex::writeManualPage(
            QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
            [&sections](const QString &text, QString *why) {
                return mirovex::fillGatewayManualTemplate(text, sections, why);
            },
            &error)) {
        std::fprintf(stderr, "mirovex-gateway-manual: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
