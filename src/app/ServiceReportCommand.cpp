/*
 * Makes a service report from the command line, without a window. runServiceReport checks the
 * target folder and the port, takes the remaining values from the line or the settings, and passes
 * the command made by serviceReportCommand to Cli::runSession. That command builds a journal and a
 * request from the session it is given, gathers the report and writes the PDF. Reasons for a
 * failure go to the error stream, and the result is an exit code.
 */
#include "ServiceReportCommand.h"

#include "Application.h"
#include "CommandLine.h"

#include "cli/Cli.h"
#include "device/LinkFactory.h"
#include "device/bus/Waiter.h"
#include "device/records/AppSettings.h"
#include "device/records/CalromJournal.h"
#include "device/records/ServiceReport.h"
#include "report/ServiceReportController.h"
#include "report/ServiceReportPdf.h"
#include "shell/StartupController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

namespace mirovex {

namespace {
const QString kProgram = QStringLiteral("mirovex");
}

CliCommand serviceReportCommand(int address, const QString &path, const QString &technician, AppSettings &settings)
{
    // The settings are held by reference and the other values by copy, so the settings must
    // outlive the command. runServiceReport keeps them as a local until runSession has returned.
    return [address, path, technician, &settings](CliSession &s) {
        CalromJournal journal(s.calrom.journalFolder);
        journal.setLink(s.link);
        if (s.calrom.now)
            journal.setClock(s.calrom.now);
        QTextStream &err = s.err;
        const QString journalPath = journal.path();
        // A journal failure only prints a line here; this callback does not touch the exit code.
        journal.setFailureReport([&err, journalPath] {
            err << kProgram << ": the calibration journal " << journalPath << " cannot be written" << Qt::endl;
        });

        ServiceReportRequest request;
        request.target = CalromTarget{s.handle, s.port, address, s.delay};
        request.technician = technician;
        request.linkName = linkSummary(s.link, settings, s.port);
        request.journalPath = journalPath;
        request.journalLink = s.link;
        request.decimalSeparator = QLocale().decimalPoint().at(0);
        // The gatherer asks the journal for the time, so a clock set on the journal above holds
        // for the report too.
        ServiceReportGatherer gatherer(
            s.ops, s.waiter, journal, [&journal] { return journal.now(); }, s.calrom.monotonicMs);
        QString error;
        const std::optional<ServiceReport> report = gatherer.gather(request, &error);
        // Unreadable journal lines are only a notice: the report is still written, and the exit
        // code can still be 0.
        if (report && report->unreadableJournalLines > 0)
            err << kProgram << ": " << journalPath << ": " << unreadableJournalText(report->unreadableJournalLines)
                << Qt::endl;
        // The PDF is tried only when there is a report, so error holds the reason of the step that
        // failed.
        if (!report || !writeServiceReportPdf(*report, path, &error)) {
            err << kProgram << ": " << error << Qt::endl;
            return int(CliNoAnswer);
        }
        return int(CliOk);
    };
}

int runServiceReport(const CommandLine &line, QTextStream &out, QTextStream &err)
{
    // A file that cannot be written is exit code 1, as for any other
    // reason it cannot; found before anything is sent.
    const QFileInfo target(line.reportFile);
    // absolutePath() is the folder part of the path, so a bare "r.pdf" tests the current folder.
    if (target.isDir() || !QFileInfo(target.absolutePath()).isDir()) {
        err << kProgram << ": cannot write " << line.reportFile << ": no such folder, or a folder of that name"
            << Qt::endl;
        return CliNoAnswer;
    }
    AppSettings settings;
    const int port = line.port ? *line.port : savedComPort(settings);
    if (!setting::ComPort.allows(port)) {
        err << kProgram << ": the saved port " << port << " is none of " << setting::ComPort.rangeText()
            << "; name one with --port" << Qt::endl;
        return CliUsageError;
    }
    const int delay =
        savedCommDelay(settings, [&err](const QString &message) { err << kProgram << ":" << message << Qt::endl; });
    // The name on the line was trimmed when it was parsed, and the saved one is trimmed here. A
    // setting that is not there leaves the name empty.
    const QString technician = line.technician.isEmpty()
                                   ? settings.text(setting::Technician.key()).value_or(QString()).trimmed()
                                   : line.technician;

    SystemWaiter waiter;
    const LinkMaker makeLink = [](const QString &linkText, const LinkReport &report, QString *error) {
        LinkEnvironment environment;
        environment.report = report;
        // One run, no window to say it on: a Baud or Timeout out of range
        // stops it before anything is sent, not a default standing in.
        environment.refuseBadSerialSettings = true;
        return createLinkWith(linkText, environment, error);
    };
    Cli cli(out, err, waiter, makeLink);
    cli.setProgramName(kProgram);
    cli.setVersion(QCoreApplication::applicationVersion());
    // The window's link unless --link names another.
    QString settingError;
    // An unusable setting does not end the run here; its reason is handed to cli instead.
    if (const auto link = linkFromSetting(settings, &settingError))
        cli.setDefaultLink(*link);
    else
        cli.setDefaultLinkError(settingError);
    SessionOptions options{line.link, port, delay, line.logFile};
    options.statsInLog = true;
    return cli.runSession(options, serviceReportCommand(line.reportAddress, line.reportFile, technician, settings));
}

} // namespace mirovex
