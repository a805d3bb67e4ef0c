#pragma once

#include <QDateTime>
#include <QString>

namespace mirovex {

struct ServiceReport;

// A time as the report prints it, in the time's own zone with its offset:
// "2026-01-02 11:00 UTC+01:00", or "2026-01-02 10:00 UTC". The report
// prints its times in local time.
QString reportTimeText(const QDateTime &time);

// Renders the report as a one-page A4 PDF at `path`. The file appears only
// complete: on failure nothing is left at `path` (an older file stays) and
// *error holds a one-line reason.
bool writeServiceReportPdf(const ServiceReport &report, const QString &path, QString *error);

} // namespace mirovex
