/*
 * Reads a PDF through the external pdftotext and compares its table rows word by word. pdfText
 * supplies the text, rowsStartingWith splits the lines that begin with a given word, and hasRow
 * looks for one exact row among them.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace mirovex::test {

bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A program that cannot be started also ends here, because waitForFinished then returns false.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<QStringList> rowsStartingWith(const QString &text, const QString &first)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<QStringList> rows;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The layout pads columns with blanks, so "  Ch1   500" becomes the two words Ch1 and 500.
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (!words.isEmpty() && words.first() == first)
            rows << words;
    }
    return rows;
}

bool hasRow(const QString &text, const QStringList &words)
{
    // Without a first word there is no row name to search by.
    if (words.isEmpty())
        return false;
    for (const QStringList &row : rowsStartingWith(text, words.first())) {
        if (row == words)
            return true;
    }
    return false;
}

} // namespace mirovex::test
