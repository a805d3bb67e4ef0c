#pragma once

#include "BusSnapshot.h"

#include <QByteArray>

namespace mirovex {

// The Content-Type of the text /metrics answers with.
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4";

// The bus in Prometheus's text exposition format: HELP and TYPE lines, then
// one sample per counter, labelled com_port and address. A counter that is
// not up (or whose last poll had a malformed reply) shows only whether it
// is up, when it last answered and its line statistics; values are those
// the window shows.
QByteArray renderMetrics(const BusSnapshot &bus);

} // namespace mirovex
