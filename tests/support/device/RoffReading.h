#pragma once

#include <QString>
#include <QStringList>

namespace mirovex::test {

// What a reader sees of roff text: font changes and the escapes of the
// hyphen, the backslash and the zero-width guard undone.
QString roffPlain(QString roff);

// The tags of a section's tagged paragraphs (the line after each .TP), as a
// reader sees them.
QStringList roffTags(const QString &section);

// Lines roff would read as a request other than the ones the page renderers
// write (TP, IP, RS, RE, nf, fi, RB, IR): text that needed a guard.
QStringList strangeRoffRequests(const QString &roff);

} // namespace mirovex::test
