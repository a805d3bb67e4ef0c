// mirovex-cli-manual TEMPLATE PAGE: writes mirovex-cli's manual page, its
// commands, options and exit codes filled in from the command table the
// program parses with and prints as --help. Run by the build (dist/).
#include "cli/Cli.h"
#include "cli/ManualPage.h"
#include "device/records/RoffText.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: mirovex-cli-manual TEMPLATE PAGE\n", stderr);
        return 2;
    }
    using mirovex::Cli;
    const mirovex::ManualSections sections =
        mirovex::manualSections(Cli::commandTable(), Cli::commonOptions(), Cli::programItems(), Cli::exitCodes());
    QString error;
    if (!mirovex::writeManualPage(
            QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
            [&sections](const QString &text, QString *why) { return mirovex::fillManualTemplate(text, sections, why); },
            &error)) {
        std::fprintf(stderr, "mirovex-cli-manual: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
