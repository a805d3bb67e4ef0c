#pragma once

#include <QString>
#include <QStringList>

namespace mirovex::test {

// True when pdftotext (poppler-utils) is installed.
bool havePdfToText();

// The text of a PDF as `pdftotext -layout` gives it: the lines of a table
// keep their cells in order. Empty when the file cannot be read.
QString pdfText(const QString &path);

// The words of each line of `text` whose first word is `first`, in order:
// the rows of a table by their row name.
QList<QStringList> rowsStartingWith(const QString &text, const QString &first);

// True when a line of `text` consists of exactly these words.
bool hasRow(const QString &text, const QStringList &words);

} // namespace mirovex::test
