// The service report as a PDF, read back with pdftotext: every fact of the
// report is in it, in the rows it belongs to, and nothing is cut short.
#include "support/device/FullDisk.h"
#include "support/device/PdfText.h"

#include "device/protocol/CalromCells.h"
#include "device/records/ServiceReport.h"
#include "report/ServiceReportPdf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovex;
using namespace mirovex::test;

namespace {

// Writes service reports to PDF in this process and reads them back as text, comparing whole rows
// of words so that a value under the wrong label fails. sampleReport() is the common starting
// point: tests change a copy of it, and render() turns it into text. Other tests call the writer
// directly to see its result and its error when the file cannot be written, and the last ones
// check the time format alone. Times are built from one fixed moment, so the expected words do not
// depend on when the tests run.
const QDateTime kTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);

// The values are chosen so that a row tells where it came from: threshold 1005 can only be
// position 5, and the two changes differ in position, values and time.
ServiceReport sampleReport()
{
    ServiceReport r;
    r.time = kTime;
    r.technician = QStringLiteral("Dana Whitfield");
    r.link = QStringLiteral("Serial /dev/ttyUSB0 9600 8N1");
    r.port = 2;
    r.address = 7;
    r.parameters = {{"Period", "30"}, {"Freq", "60"},  {"Noise", "120"},
                    {"Address", "7"}, {"Flow", "100"}, {"Index", "4"}};
    r.inputs = {{"AuxInA", "2.5"}, {"AuxInB", "1.25"}, {"AuxInC", "0"}, {"AuxInD", "4.98"}, {"Cell", "3.350V"}};
    r.alarms = {{"Backwash", "On"}, {"Flow Alarm", "Off"}};
    // Boundaries 2 to 10, so channel n runs from n+1 to n+2: channel 1 is "2-3u".
    for (int n = 1; n <= 9; ++n)
        r.sizes[n] = n + 1;
    // The thresholds are a zero-based array while the sizes count from one, hence the n - 1.
    for (int n = 1; n <= 16; ++n)
        r.thresholds[static_cast<std::size_t>(n - 1)] = 1000 + n;
    // Positions 5 and 16 are sizes 6 and 100. The second change has no value before it, which the
    // report has to put into words rather than print as a number.
    r.changes = {ThresholdChange{5, 1005, 1300, kTime.addSecs(-1800)},
                 ThresholdChange{16, std::nullopt, 47000, kTime.addSecs(-600)}};
    // Derived from the sizes, so it has to come after they are filled in.
    r.headings = channelHeadings(r.sizes, QLatin1Char('.'));
    OneBased<double, 16> counts;
    const double levels[8] = {500, 400, 300, 200, 100, 50, 20, 10};
    for (int n = 1; n <= 8; ++n)
        counts[n] = levels[n - 1];
    // Eight channel counts go in and nine are shown: the last is their sum, 500 + 400 + 300 + 200
    // + 100 + 50 + 20 + 10 = 1580.
    r.counts = shownCounts(counts, r.sizes);
    return r;
}

// The words of a time as the report prints it.
QStringList timeWords(const QDateTime &time)
{
    // Converted to local time as the report does it, so the tests pass in any time zone. The split
    // gives date, time and zone as three words, since rows are compared word by word.
    return reportTimeText(time.toLocalTime()).split(QLatin1Char(' '));
}

} // namespace

class TestServiceReportPdf : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns a value, so QVERIFY, which leaves with a bare return, cannot be used here. A failed
    // write is logged as a warning and then shows up in the caller as missing text.
    QString render(const ServiceReport &report, const QString &name = QStringLiteral("report.pdf"))
    {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!writeServiceReportPdf(report, path, &error))
            qWarning("%s", qPrintable(error));
        return pdfText(path);
    }

private slots:
    void init()
    {
        // A skip in init() skips the test function that was about to run, including those that
        // never read a PDF.
        if (!havePdfToText())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh --test adds it");
    }

    void headerNamesCounterTechnicianLinkAndTime()
    {
        const QString text = render(sampleReport());

        QVERIFY2(text.contains(QLatin1String("Service report")), qPrintable(text));
        QVERIFY(hasRow(text, QStringList{"Technician", "Dana", "Whitfield"}));
        QVERIFY(hasRow(text, QStringList{"Link", "Serial", "/dev/ttyUSB0", "9600", "8N1"}));
        QVERIFY(hasRow(text, QStringList{"Port", "COM", "2"}));
        QVERIFY(hasRow(text, QStringList{"Address", "7"}));
        QVERIFY(hasRow(text, QStringList{"Date"} + timeWords(kTime)));
    }

    void thresholdsStandUnderTheirSizes()
    {
        const QString text = render(sampleReport());

        // Rows of a size and eight positions ("Size" also heads other lines).
        QStringList shownSizes;
        for (const QStringList &row : rowsStartingWith(text, QStringLiteral("Size"))) {
            // The label and eight sizes make nine words. Two such rows give the sixteen positions.
            if (row.size() == 9)
                shownSizes += row.mid(1);
        }
        QStringList shownValues;
        // Taken in page order, so the second row's values continue the first's and line up with
        // the sizes by index.
        for (const QStringList &row : rowsStartingWith(text, QStringLiteral("Threshold")))
            shownValues += row.mid(1);
        QStringList expectedSizes;
        QStringList expectedValues;
        for (int n = 1; n <= 16; ++n) {
            expectedSizes << QString::number(threshSize(n));
            expectedValues << QString::number(1000 + n);
        }
        // With both lists right at every index, each value stands under its own size.
        QCOMPARE(shownSizes, expectedSizes);
        QCOMPARE(shownValues, expectedValues);
    }

    void changedThresholdsShowBeforeAndAfter()
    {
        const QString text = render(sampleReport());

        QVERIFY(text.contains(QLatin1String("Thresholds changed in the last 24 hours")));
        // Position 5 is printed as size 6, and the time follows the new value in the same row.
        QVERIFY2(hasRow(text, QStringList{"6", "1005", "1300"} + timeWords(kTime.addSecs(-1800))), qPrintable(text));
        // Position 16 is size 100. Its missing earlier value takes two words, "not known", where
        // the number would stand.
        QVERIFY(hasRow(text, QStringList{"100", "not", "known", "47000"} + timeWords(kTime.addSecs(-600))));
    }

    void unconfirmedWritesAreRowsOfTheirOwn()
    {
        ServiceReport report = sampleReport();
        // Put between the two others to keep the list in time order: 30, 15 and 10 minutes before
        // the report. It starts from the 1300 the first change ended on, and the last field marks
        // it as unconfirmed.
        report.changes.insert(1, ThresholdChange{5, 1300, 1400, kTime.addSecs(-900), true});
        const QString text = render(report);

        // The confirmed change must stay a row of its own and not be joined with the later write
        // into one step from 1005 to 1400.
        QVERIFY2(hasRow(text, QStringList{"6", "1005", "1300"} + timeWords(kTime.addSecs(-1800))), qPrintable(text));
        QVERIFY2(hasRow(text, QStringList{"6", "1300", "1400", "unconfirmed"} + timeWords(kTime.addSecs(-900))),
                 qPrintable(text));
    }

    void withoutChangesTheReportSaysSo()
    {
        ServiceReport report = sampleReport();
        // The rest of the report stays filled in, so only the section on changes can differ.
        report.changes.clear();
        const QString text = render(report);

        QVERIFY(text.contains(QLatin1String("no threshold change")));
        QVERIFY(rowsStartingWith(text, QStringLiteral("6")).isEmpty());
    }

    void readingsOfTheCounter()
    {
        const QString text = render(sampleReport());

        QVERIFY(hasRow(text, QStringList{"Period", "Freq", "Noise", "Address", "Flow", "Index"}));
        QVERIFY(hasRow(text, QStringList{"30", "60", "120", "7", "100", "4"}));
        QVERIFY(hasRow(text, QStringList{"µm", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        // Eight channels between neighbouring boundaries, then the whole span from the first to
        // the last, which heads the sum.
        QVERIFY(hasRow(text,
                       QStringList{"Range", "2-3u", "3-4u", "4-5u", "5-6u", "6-7u", "7-8u", "8-9u", "9-10u", "2-10u"}));
        QVERIFY(hasRow(text, QStringList{"Count", "500", "400", "300", "200", "100", "50", "20", "10", "1580"}));
        QVERIFY(hasRow(text, QStringList{"AuxInA", "AuxInB", "AuxInC", "AuxInD", "Cell"}));
        QVERIFY(hasRow(text, QStringList{"2.5", "1.25", "0", "4.98", "3.350V"}));
        // The name "Flow Alarm" counts as two words here but has one value below it.
        QVERIFY(hasRow(text, QStringList{"Backwash", "Flow", "Alarm"}));
        QVERIFY(hasRow(text, QStringList{"On", "Off"}));
    }

    void sizeBoundariesKeepTheirHalves_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("a decimal point") << QChar('.')
                                         << QStringList{"µm", "0.5", "2.5", "3", "4.5", "5", "7.5", "10", "12.5", "0"};
        QTest::newRow("the decimal comma of the locale")
            << QChar(',') << QStringList{"µm", "0,5", "2,5", "3", "4,5", "5", "7,5", "10", "12,5", "0"};
    }
    void sizeBoundariesKeepTheirHalves()
    {
        QFETCH(QChar, separator);
        QFETCH(QStringList, row);
        ServiceReport report = sampleReport();
        // Whole and half sizes are mixed: 3 must print as "3" without a decimal, 2.5 must keep its
        // half, and the closing 0 must print as "0" rather than be left blank.
        const double boundaries[9] = {0.5, 2.5, 3, 4.5, 5, 7.5, 10, 12.5, 0};
        for (int n = 1; n <= 9; ++n)
            report.sizes[n] = boundaries[n - 1];
        // Set after the headings were made, and those still belong to the sample's sizes, so only
        // the row of boundaries is checked here.
        report.decimalSeparator = separator;

        const QString text = render(report);

        QVERIFY2(hasRow(text, row), qPrintable(text));
    }

    void longNamesWrapInsteadOfBeingCut()
    {
        ServiceReport report = sampleReport();
        QStringList words;
        // 24 words make a name too long for one line. The last ones are what a cut line would
        // lose.
        for (int i = 1; i <= 24; ++i)
            words << QStringLiteral("Name%1").arg(i);
        report.technician = words.join(QLatin1Char(' '));
        const QString text = render(report);

        // Looked for one by one, because the line may break between any two of them.
        for (const QString &word : words)
            QVERIFY2(text.contains(word), qPrintable(word));
    }

    void fileInAMissingFolderIsRefused()
    {
        const QString path = m_dir.filePath(QStringLiteral("no-such-folder/report.pdf"));
        QString error;

        QVERIFY(!writeServiceReportPdf(sampleReport(), path, &error));

        // Only the start is fixed: the system's own reason follows the path.
        QVERIFY2(error.startsWith(QStringLiteral("cannot write ") + path), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    void fullDiskKeepsTheOldFileAndSaysWhy()
    {
        const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier report");
        old.close();
        QString error;

        // Starts as true, so the check below passes only if the writer really returned false.
        bool written = true;
        {
            // No file beyond 4,096 bytes: the disk fills half way through.
            FileSizeLimit limit(4096);
            // The limit lasts to the end of this block only, so it no longer applies when the
            // results are checked.
            written = writeServiceReportPdf(sampleReport(), path, &error);
        }

        QVERIFY(!written);
        // EFBIG is the system's error for going over a file size limit. The message has to carry
        // that reason, not just say that writing failed.
        QCOMPARE(error, QStringLiteral("cannot write %1: %2").arg(path, qt_error_string(EFBIG)));
        // The old content has to be there byte for byte: a writer that emptied the file before
        // filling it would fail here.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an earlier report"));
        // Nothing of the attempt is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("report.pdf*")}, QDir::Files), QStringList{"report.pdf"});
    }

    void timeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC needs no offset") << kTime << "2026-01-02 10:00 UTC";
        // The same moment on another clock: 10:00 UTC is 11:00 one hour to the east.
        QTest::newRow("an hour east of UTC") << kTime.toOffsetFromUtc(3600) << "2026-01-02 11:00 UTC+01:00";
        // Minus 19,800 seconds is five and a half hours: 10:00 becomes 04:30. The sign has to
        // cover the minutes of the offset as well as the hours.
        QTest::newRow("half hours west of UTC")
            << kTime.toOffsetFromUtc(-(5 * 3600 + 1800)) << "2026-01-02 04:30 UTC-05:30";
    }
    void timeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(reportTimeText(time), text);
    }
};

// The PDF is written inside this process, so the test starts a graphical application and not just
// a core one.
QTEST_MAIN(TestServiceReportPdf)
#include "test_service_report_pdf.moc"
