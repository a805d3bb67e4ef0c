// mirovex-cli-manual TEMPLATE PAGE: writes mirovex-cli's manual page, its
// commands, options and exit codes filled in from the command table the
// program parses with and prints as --help. Run by the build (dist/).
#include "cli/Cli.h"
#include "cli/ManualPage.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: mirovex-cli-manual TEMPLATE PAGE\n", stderr);
        return 2;
    }
    const QString templatePath = QString::fromLocal8Bit(argv[1]);
    const QString pagePath = QString::fromLocal8Bit(argv[2]);
    QFile in(templatePath);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mirovex-cli-manual: %s: %s\n", qPrintable(templatePath), qPrintable(in.errorString()));
        return 1;
    }
    using mirovex::Cli;
    const mirovex::ManualSections sections =
        mirovex::manualSections(Cli::commandTable(), Cli::commonOptions(), Cli::programItems(), Cli::exitCodes());
    QString error;
    const QString page = mirovex::fillManualTemplate(QString::fromUtf8(in.readAll()), sections, &error);
    if (page.isEmpty()) {
        std::fprintf(stderr, "mirovex-cli-manual: %s: %s\n", qPrintable(templatePath), qPrintable(error));
        return 1;
    }
    QFile out(pagePath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0 || !out.flush()) {
        std::fprintf(stderr, "mirovex-cli-manual: %s: %s\n", qPrintable(pagePath), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
