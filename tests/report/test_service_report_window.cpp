// "Service Report…" in the window: the controller's slot on the real window
// over a simulated counter, with its dialogs answered in advance.
#include "support/LinkedApp.h"
#include "support/PdfText.h"
#include "support/Recorders.h"
#include "support/ReportFixture.h"

#include "device/CalromCommand.h"
#include "device/SimulatedBus.h"
#include "report/ServiceReportController.h"
#include "shell/PBEdit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mirovex;
using namespace mirovex::test;

Q_DECLARE_METATYPE(QList<std::optional<QString>>)

class TestServiceReportWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SimulatedBus> m_bus;
    std::unique_ptr<NotingLibrary> m_library;
    RecordingToneOutput m_tones;
    RecordingWaiter m_waiter;
    std::unique_ptr<LinkedApp> m_app;

    QString file(const QString &name) const { return m_dir.filePath(name); }
    ServiceReportController &reports() { return m_app->subsystems->serviceReport(); }
    QString outcome() const { return m_app->window->StatusBar1()->outcome(); }
    QStringList pdfFiles() const { return QDir(m_dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files); }

    // Selects the counter, as a click on its address button does.
    void selectCounter()
    {
        m_app->select(kReportAddress);
        QVERIFY(m_app->state.DeviceReady);
        m_library->calls.clear();
    }

    void keepTechnician(const QString &name)
    {
        m_app->settings->setText(ServiceReportController::technicianKey(), name);
    }
    // The name each of the next reports is asked for is answered.
    void answerTechnician(int reports = 1)
    {
        for (int i = 0; i < reports; ++i)
            m_app->prompts.texts << QStringLiteral("Dana Whitfield");
    }

    // The sixteen values of the two "Threshold" rows.
    static QStringList thresholdRow(const QString &text)
    {
        QStringList values;
        for (const QStringList &row : rowsStartingWith(text, QStringLiteral("Threshold")))
            values += row.mid(1);
        return values;
    }

private slots:
    void init()
    {
        if (!havePdfToText())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh --test adds it");
        for (const QString &name : pdfFiles())
            QFile::remove(file(name));
        BusModel bus;
        QVERIFY(bus.addCounter(reportCounter()));
        m_bus = std::make_unique<SimulatedBus>(std::move(bus));
        m_library = std::make_unique<NotingLibrary>(*m_bus);
        m_app = std::make_unique<LinkedApp>(*m_library, m_tones, m_waiter);
    }
    void cleanup()
    {
        m_app.reset();
        m_library.reset();
        m_bus.reset();
    }

    void unavailableUntilACounterAnswered()
    {
        answerTechnician();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));

        reports().showServiceReport();

        QCOMPARE(m_app->prompts.asked, QStringList{});
        QCOMPARE(m_library->calls, QStringList{});
        QCOMPARE(pdfFiles(), QStringList{});
    }

    void technicianIsAskedEachTimeWithTheLastFilledIn()
    {
        selectCounter();
        m_app->prompts.texts << QStringLiteral("  Dana Whitfield ") << QStringLiteral("Dana Whitfield")
                             << QStringLiteral("Lee Okafor");
        m_app->prompts.files << file(QStringLiteral("first.pdf")) << file(QStringLiteral("second.pdf"))
                             << file(QStringLiteral("third.pdf"));

        reports().reportAction()->trigger(); // as the panel menu does
        QCOMPARE(outcome(), QStringLiteral("Service report written: first.pdf"));
        reports().showServiceReport(); // the same technician confirms
        reports().showServiceReport(); // another one takes over

        QCOMPARE(m_app->prompts.asked.size(), 6);
        for (int i : {0, 2, 4})
            QVERIFY2(m_app->prompts.asked[i].startsWith(QLatin1String("Text: Technician's name")),
                     qPrintable(m_app->prompts.asked[i]));
        QVERIFY2(m_app->prompts.asked[1].contains(QLatin1String("service-report-7-")),
                 qPrintable(m_app->prompts.asked[1]));
        QCOMPARE(m_app->prompts.filledIn, (QStringList{"", "Dana Whitfield", "Dana Whitfield"}));
        QVERIFY(hasRow(pdfText(file(QStringLiteral("first.pdf"))), QStringList{"Technician", "Dana", "Whitfield"}));
        QVERIFY(hasRow(pdfText(file(QStringLiteral("second.pdf"))), QStringList{"Technician", "Dana", "Whitfield"}));
        QVERIFY(hasRow(pdfText(file(QStringLiteral("third.pdf"))), QStringList{"Technician", "Lee", "Okafor"}));
        QCOMPARE(m_app->settings->text(ServiceReportController::technicianKey()), std::optional<QString>("Lee Okafor"));
        QCOMPARE(m_app->presenter.shown, QStringList{});
    }

    void fieldsAreReportedAsShownAndEmptyOnesReadFirst()
    {
        selectCounter();
        answerTechnician();
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(m_app->window->Thresh(n)->text(), QString());
        m_app->window->Thresh(5)->setText(QStringLiteral("1234"));
        m_app->prompts.files << file(QStringLiteral("r.pdf"));

        reports().showServiceReport();

        QList<int> cells;
        for (int n = 1; n <= 16; ++n) {
            if (n != 5)
                cells << threshSize(n) * 4;
        }
        QCOMPARE(m_library->cellsRead(), cells);
        QStringList expected;
        for (int n = 1; n <= 16; ++n)
            expected << (n == 5 ? QStringLiteral("1234") : QString::number(reportThreshold(n)));
        QCOMPARE(thresholdRow(pdfText(file(QStringLiteral("r.pdf")))), expected);
        // The report shows; it does not fill the fields.
        QCOMPARE(m_app->window->Thresh(1)->text(), QString());
    }

    void thresholdEditOfTheSessionIsReported()
    {
        selectCounter();
        answerTechnician(2);
        m_app->prompts.files << file(QStringLiteral("before.pdf")) << file(QStringLiteral("after.pdf"));
        reports().showServiceReport(); // reads, and so journals, the thresholds
        TPBNumEdit *field = m_app->window->Thresh(5);
        m_app->subsystems->thresholds().Thresh1aEnter(field);
        field->setText(QStringLiteral("1300"));
        m_app->subsystems->thresholds().Thresh1aKeyDown(field, Qt::Key_Return);
        QCOMPARE(int(m_bus->bus().counter(kReportAddress)->config().calrom.value(24)), 1300);

        reports().showServiceReport();

        const QString text = pdfText(file(QStringLiteral("after.pdf")));
        const QList<QStringList> rows = rowsStartingWith(text, QStringLiteral("6"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mid(0, 3), (QStringList{"6", QString::number(reportThreshold(5)), "1300"}));
    }

    void cancelledDialogsReadAndWriteNothing_data()
    {
        QTest::addColumn<QString>("technician"); // "-": kept in the settings already
        QTest::addColumn<QList<std::optional<QString>>>("names");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("name dialog cancelled")
            << "" << QList<std::optional<QString>>{std::nullopt} << QStringList{"r.pdf"};
        QTest::newRow("a blank name counts as none")
            << "" << QList<std::optional<QString>>{QStringLiteral("   ")} << QStringList{"r.pdf"};
        QTest::newRow("name dialog cancelled with a name kept")
            << "Dana Whitfield" << QList<std::optional<QString>>{std::nullopt} << QStringList{"r.pdf"};
        QTest::newRow("file dialog cancelled")
            << "Dana Whitfield" << QList<std::optional<QString>>{QStringLiteral("Dana Whitfield")} << QStringList{};
    }
    void cancelledDialogsReadAndWriteNothing()
    {
        QFETCH(QString, technician);
        QFETCH(QList<std::optional<QString>>, names);
        QFETCH(QStringList, files);
        selectCounter();
        if (!technician.isEmpty())
            keepTechnician(technician);
        m_app->prompts.texts = names;
        for (const QString &name : files)
            m_app->prompts.files << file(name);
        const QString outcomeBefore = outcome();

        reports().showServiceReport();

        QCOMPARE(m_library->calls, QStringList{});
        QCOMPARE(pdfFiles(), QStringList{});
        QCOMPARE(m_app->settings->text(ServiceReportController::technicianKey()).value_or(QString()), technician);
        QCOMPARE(m_app->presenter.shown, QStringList{});
        QCOMPARE(outcome(), outcomeBefore);
    }

    void silentCounterIsReportedAndNothingWritten()
    {
        selectCounter();
        answerTechnician();
        m_app->prompts.files << file(QStringLiteral("r.pdf"));
        m_library->silent = true;

        reports().showServiceReport();

        QCOMPARE(m_app->presenter.texts(),
                 QStringList{"ERROR!!!\rThe service report was not written: the counter at address 7 did not "
                             "acknowledge the size read."});
        QCOMPARE(outcome(), QStringLiteral("Service report not written"));
        QCOMPARE(pdfFiles(), QStringList{});
    }
};

QTEST_MAIN(TestServiceReportWindow)
#include "test_service_report_window.moc"
