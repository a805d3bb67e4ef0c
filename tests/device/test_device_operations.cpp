#include "device/protocol/DeviceOperations.h"
#include "device/protocol/DeviceReadings.h"
#include "device/protocol/ReplyDecoding.h"

#include "support/device/FakeLibrary.h"
#include "support/device/RecordingWaiter.h"

#include <QTest>

#include <memory>

using namespace mirovex;
using namespace mirovex::test;

// These types are used as data columns, which addColumn and QFETCH allow only for types known to
// Qt's meta-type system. The macro has to stand at global scope, hence the full names.
Q_DECLARE_METATYPE(mirovex::Parameter)
Q_DECLARE_METATYPE(mirovex::SizeBlock)
Q_DECLARE_METATYPE(mirovex::ThresholdStep)

namespace {
// Distinct numbers, so a swapped argument shows in the recorded call line.
constexpr LinkHandleType Handle = 7;
constexpr int Port = 2;
constexpr int Address = 3;

const QString Acknowledged = QStringLiteral("A");

// Word 1 (the last group) set, the rest 0.
QString wordOne(const QString &word1, QChar status = QLatin1Char('A'))
{
    // That is 1 + 60 + 4 characters: the status, fifteen zero words and word 1. With 0064, words
    // 16 down to 2 read 0 and word 1 reads 100.
    return QString(status) + QString(60, QLatin1Char('0')) + word1;
}
} // namespace

// Qt Test calls a function once for each row of the function with the same name and the suffix
// _data. The column names and types there must match the QFETCH lines, or the test aborts.
class TestDeviceOperations : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeLibrary> library;
    std::unique_ptr<RecordingWaiter> recorder;
    std::unique_ptr<DeviceReadings> decoded;
    // Declared last, so it is destroyed before the three objects it was given.
    std::unique_ptr<DeviceOperations> ops;
    // Short names for the fresh fixtures of each test function.
    FakeLibrary &fake() { return *library; }

private slots:
    // Qt Test runs this before each test function and again for each data row, so calls, waits and
    // readings begin new and no scripted reply carries over.
    void init()
    {
        library = std::make_unique<FakeLibrary>();
        recorder = std::make_unique<RecordingWaiter>();
        decoded = std::make_unique<DeviceReadings>();
        ops = std::make_unique<DeviceOperations>(*library, *decoded, *recorder);
    }

    void countsRead_data()
    {
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("mults");
        QTest::addColumn<double>("entry1");
        // Both words are hex and the multiplier counts hundredths: 0x0064 = 100, 0x000A = 10, and
        // 100 × 0.01 × 10 = 10.
        QTest::newRow("count 0064 times multiplier 000A gives 10") << wordOne("0064") << wordOne("000A") << 10.0;
        QTest::newRow("multiplier 100 leaves the count as it is") << wordOne("04D2") << wordOne("0064") << 1234.0;
        // The product needs both replies. Absent multiplier digits count as 0, and 100 × 0.01 × 0
        // is 0 without any error being raised.
        QTest::newRow("empty multiplier reply gives 0 although counts were acknowledged")
            << wordOne("0064") << QString() << 0.0;
        // The status character does not stop the decoding: with N in front, 100 × 0.01 × 100 still
        // gives 100. A caller that cares has to test the returned text.
        QTest::newRow("counts reply not acknowledged is still decoded")
            << wordOne("0064", QLatin1Char('N')) << wordOne("0064") << 100.0;
        QTest::newRow("empty counts reply gives 0") << QString() << wordOne("0064") << 0.0;
    }
    void countsRead()
    {
        QFETCH(QString, counts);
        QFETCH(QString, mults);
        QFETCH(double, entry1);
        // 99 stands in the entries beforehand, so one that the read fails to overwrite shows up
        // below instead of passing as 0.
        decoded->CountValues.fill(99.0);
        fake().setReply("GetCounts", counts);
        fake().setReply("GetMults", mults);

        // The counts reply is what comes back; the multiplier reply is fetched as well but not
        // returned.
        QCOMPARE(ops->readCounts(Handle, Port, Address), counts);

        // One read makes two library calls, counts first. The dash stands where a write has its
        // argument.
        QCOMPARE(fake().calls, QStringList({"GetCounts 2 3 -", "GetMults 2 3 -"}));
        QCOMPARE(decoded->CountValues[1], entry1);
        for (int n = 2; n <= 16; ++n)
            QCOMPARE(decoded->CountValues[n], 0.0);
        QVERIFY(recorder->waits.isEmpty());
    }

    void countsReadPairsEveryWordWithItsMultiplier()
    {
        // The first group after the A is word 16 and the last is word 1. The non-zero pairs have
        // different products, so a wrong pairing shows: with the multipliers taken in reverse,
        // entry 1 would be 100 × 0.01 × 200 = 200 instead of 1000.
        fake().setReply("GetCounts", "A"
                                     "0001"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "0000"
                                     "03E8"
                                     "0064");
        fake().setReply("GetMults", "A"
                                    "00C8"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0000"
                                    "0032"
                                    "03E8");
        ops->readCounts(Handle, Port, Address);
        QCOMPARE(decoded->CountValues[1], 1000.0); // 100 × 0.01 × 1000
        QCOMPARE(decoded->CountValues[2], 500.0); // 1000 × 0.01 × 50
        QCOMPARE(decoded->CountValues[16], 2.0); // 1 × 0.01 × 200
    }

    void sizeRead_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<double>("entry1");
        QTest::addColumn<double>("entry9");
        // Sizes arrive in half units: 5 / 2 = 2.5.
        QTest::newRow("size word 0005 gives 2.5") << wordOne("0005") << 2.5 << 0.0;
        // Word 9 is the eighth group, 0x0022 = 34, and gives 17; word 1 is 0004 and gives 2. Word
        // 16 is 0, which the test expects in each row.
        QTest::newRow("high end sizes") << QStringLiteral("A"
                                                          "0000"
                                                          "0000"
                                                          "0000"
                                                          "0000"
                                                          "0000"
                                                          "0000"
                                                          "0000"
                                                          "0022"
                                                          "0020"
                                                          "001E"
                                                          "001C"
                                                          "001A"
                                                          "0016"
                                                          "0014"
                                                          "0012"
                                                          "0004")
                                        << 2.0 << 17.0;
        QTest::newRow("reply A alone gives 0") << Acknowledged << 0.0 << 0.0;
    }
    void sizeRead()
    {
        QFETCH(QString, reply);
        QFETCH(double, entry1);
        QFETCH(double, entry9);
        decoded->SizeValues.fill(99.0);
        fake().setReply("GetSizes", reply);

        QCOMPARE(ops->readSizes(Handle, Port, Address), reply);
        QCOMPARE(fake().calls, QStringList({"GetSizes 2 3 -"}));
        QCOMPARE(decoded->SizeValues[1], entry1);
        QCOMPARE(decoded->SizeValues[9], entry9);
        QCOMPARE(decoded->SizeValues[16], 0.0);
        QVERIFY(recorder->waits.isEmpty());
    }

    void auxRead_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("entry");
        QTest::addColumn<double>("value");
        //                              w16    w15    w14    w13    w12    w11    w10    w9     w8     w7     w6     w5
        //                              w4     w3     w2     w1
        const QString reply = QStringLiteral("A"
                                             "0003"
                                             "0000"
                                             "0000"
                                             "0000"
                                             "0064"
                                             "001E"
                                             "003C"
                                             "0064"
                                             "E000"
                                             "0001"
                                             "0D16"
                                             "0007"
                                             "0001"
                                             "03E8"
                                             "0000"
                                             "09C4");
        // Words 1, 3 and 4 are thousandths: 0x09C4 = 2500 gives 2.5, 0x03E8 = 1000 gives 1 and
        // 0001 gives 0.001.
        QTest::newRow("word 1 = 09C4 gives 2.5") << reply << 1 << 2.5;
        QTest::newRow("word 3 = 03E8 gives 1") << reply << 3 << 1.0;
        QTest::newRow("word 4 = 1 gives 0.001") << reply << 4 << 0.001;
        QTest::newRow("word 5 stays unscaled") << reply << 5 << 7.0;
        // Word 6 is scaled so that 3350 becomes 100: 0x0D16 = 3350, and 3350 × 100 / 3350 = 100.
        QTest::newRow("word 6 = 0D16 gives 100") << reply << 6 << 100.0;
        QTest::newRow("word 8 stays the raw word") << reply << 8 << 57344.0;
        QTest::newRow("word 11 (period) stays unscaled") << reply << 11 << 30.0;
        QTest::newRow("word 16 (address) stays unscaled") << reply << 16 << 3.0;
        // A value other than 3350 checks the factor itself. The quotient has no exact double, and
        // QCOMPARE compares doubles with a small relative tolerance, so the last digits need not
        // agree.
        QTest::newRow("word 6 = 09C4 gives 2500 x 100 / 3350") << QStringLiteral("A"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "09C4"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000"
                                                                                 "0000")
                                                               << 6 << 74.62686567164179;
    }
    void auxRead()
    {
        QFETCH(QString, reply);
        QFETCH(int, entry);
        QFETCH(double, value);
        fake().setReply("GetAuxes", reply);
        QCOMPARE(ops->readAux(Handle, Port, Address), reply);
        QCOMPARE(fake().calls, QStringList({"GetAuxes 2 3 -"}));
        QCOMPARE(decoded->AuxValues[entry], value);
    }

    // The first character of word 8 selects both texts together: E means Off and On, D means On
    // and Off, and the other characters tried here give N/A for both.
    void auxReadAlarmTexts_data()
    {
        QTest::addColumn<QString>("word8");
        QTest::addColumn<QString>("backwash");
        QTest::addColumn<QString>("flowAlarm");
        QTest::newRow("E gives Off and On") << "E000"
                                            << "Off"
                                            << "On";
        QTest::newRow("D gives On and Off") << "D000"
                                            << "On"
                                            << "Off";
        // e000 and E000 are the same number, so the choice is made on the character in the reply
        // and not on the decoded value.
        QTest::newRow("lower-case e gives N/A") << "e000"
                                                << "N/A"
                                                << "N/A";
        QTest::newRow("3 gives N/A") << "3000"
                                     << "N/A"
                                     << "N/A";
        QTest::newRow("8 gives N/A") << "8000"
                                     << "N/A"
                                     << "N/A";
    }
    void auxReadAlarmTexts()
    {
        QFETCH(QString, word8);
        QFETCH(QString, backwash);
        QFETCH(QString, flowAlarm);
        // With other texts in place, N/A has to be written by the read and cannot just be what was
        // there before.
        decoded->BackwashText = QStringLiteral("stale");
        decoded->FlowAlarmText = QStringLiteral("stale");
        // The 32 zeros fill words 16 to 9 and the 28 zeros fill words 7 to 1, which puts word8 at
        // characters 33 to 36, counting the A as 0.
        fake().setReply("GetAuxes",
                        QStringLiteral("A") + QString(32, QLatin1Char('0')) + word8 + QString(28, QLatin1Char('0')));
        ops->readAux(Handle, Port, Address);
        QCOMPARE(decoded->BackwashText, backwash);
        QCOMPARE(decoded->FlowAlarmText, flowAlarm);
    }

    void replyAAloneClearsEveryReading()
    {
        // Old readings must not survive an acknowledged reply that carries no words. Missing
        // digits count as 0 in the numbers, and without a digit for word 8 both texts become N/A.
        decoded->AuxValues.fill(5.0);
        decoded->CountValues.fill(5.0);
        decoded->SizeValues.fill(5.0);
        decoded->BackwashText = QStringLiteral("On");
        decoded->FlowAlarmText = QStringLiteral("On");
        fake().setReply("GetAuxes", Acknowledged);
        fake().setReply("GetCounts", Acknowledged);
        fake().setReply("GetMults", Acknowledged);
        fake().setReply("GetSizes", Acknowledged);

        QCOMPARE(ops->readAux(Handle, Port, Address), Acknowledged);
        QCOMPARE(ops->readCounts(Handle, Port, Address), Acknowledged);
        QCOMPARE(ops->readSizes(Handle, Port, Address), Acknowledged);

        for (int n = 1; n <= 16; ++n) {
            QCOMPARE(decoded->AuxValues[n], 0.0);
            QCOMPARE(decoded->CountValues[n], 0.0);
            QCOMPARE(decoded->SizeValues[n], 0.0);
        }
        QCOMPARE(decoded->BackwashText, QStringLiteral("N/A"));
        QCOMPARE(decoded->FlowAlarmText, QStringLiteral("N/A"));
    }

    // The transaction writes, waits and then fetches. The wait follows the write whatever the
    // reply was, but only an acknowledgement leads on to GetThreshHold, whose text is returned and
    // whose words go into ThreshReply. A refused write gives C and leaves ThreshReply alone.
    void thresholdTransaction_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<int>>("waits");
        QTest::addColumn<QList<double>>("threshReply"); // [0]..[3]

        const QStringList both{"WriteThreshHold 2 3 0000000800010000", "GetThreshHold 2 3 -"};
        const QStringList firstOnly{"WriteThreshHold 2 3 0000000800010000"};
        // The same numbers are put into ThreshReply before the call, so finding them again means
        // that no fetch was decoded.
        const QList<double> untouched{1, 2, 3, 4};

        // ThreshReply runs from the last group back: [0] is 0000, [1] is 0008 = 8, [2] is 00A0 =
        // 160 and [3] is 8000 = 32768.
        QTest::newRow("acknowledged: reply words fill ThreshReply, delay before the fetch")
            << "A"
            << "A"
               "8000"
               "00A0"
               "0008"
               "0000"
            << 50
            << "A"
               "8000"
               "00A0"
               "0008"
               "0000"
            << both << QList<int>{50} << QList<double>{0, 8, 160, 32768};
        // Zero skips the waiter altogether instead of asking it to wait 0. The words 0x01C2 and
        // 0x000C decode to 450 and 12.
        QTest::newRow("acknowledged with delay 0: no wait") << "A"
                                                            << "A"
                                                               "0000"
                                                               "01C2"
                                                               "000C"
                                                               "0000"
                                                            << 0
                                                            << "A"
                                                               "0000"
                                                               "01C2"
                                                               "000C"
                                                               "0000"
                                                            << both << QList<int>{} << QList<double>{0, 12, 450, 0};
        // A refusal of the fetch is not turned into C, unlike one of the write. The reply has no
        // words, so the four entries become 0 rather than keeping the old numbers.
        QTest::newRow("refused second reply is returned as it is, ThreshReply cleared")
            << "A"
            << "N" << 50 << "N" << both << QList<int>{50} << QList<double>{0, 0, 0, 0};
        QTest::newRow("refused first reply gives C, no fetch, ThreshReply unchanged, the wait still happens")
            << "N"
            << "A"
               "8000"
               "00A0"
               "0008"
               "0000"
            << 50 << "C" << firstOnly << QList<int>{50} << untouched;
        QTest::newRow("empty first reply gives C") << ""
                                                   << "A"
                                                      "8000"
                                                      "00A0"
                                                      "0008"
                                                      "0000"
                                                   << 50 << "C" << firstOnly << QList<int>{50} << untouched;
        QTest::newRow("lower-case a is not an acknowledgement") << "a"
                                                                << "A"
                                                                   "8000"
                                                                   "00A0"
                                                                   "0008"
                                                                   "0000"
                                                                << 0 << "C" << firstOnly << QList<int>{} << untouched;
    }
    void thresholdTransaction()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, delay);
        QFETCH(QString, result);
        QFETCH(QStringList, calls);
        QFETCH(QList<int>, waits);
        QFETCH(QList<double>, threshReply);
        decoded->ThreshReply = {1, 2, 3, 4};
        fake().setReply("WriteThreshHold", first);
        fake().setReply("GetThreshHold", second);

        QCOMPARE(ops->thresholdTransaction(Handle, Port, Address, "0000000800010000", delay), result);

        QCOMPARE(fake().calls, calls);
        QCOMPARE(recorder->waits, waits);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(decoded->ThreshReply[static_cast<std::size_t>(k)], threshReply.at(k));
    }

    // An exception from the fetch does not leave the transaction but becomes C, the same text as
    // for a refused command. The recorded wait belongs to the write before it.
    void thresholdFetchFailureGivesC()
    {
        fake().setReply("WriteThreshHold", Acknowledged);
        fake().setThrow("GetThreshHold", "port gone");
        QCOMPARE(ops->thresholdTransaction(Handle, Port, Address, "00A0000800000000", 50), QStringLiteral("C"));
        QCOMPARE(fake().calls, QStringList({"WriteThreshHold 2 3 00A0000800000000", "GetThreshHold 2 3 -"}));
        QCOMPARE(recorder->waits, QList<int>{50});
    }

    // A counter stores a write once it acknowledges WriteThreshHold: the
    // transaction tells a refused command from a read-back that was lost.
    void thresholdTransactionTellsWhereItEnded_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second"); // "throw": GetThreshHold fails
        // The returned text cannot tell all cases apart, as a refused command and a fetch that
        // throws both give C. The step can: CommandRefused means the write was not acknowledged,
        // ReadBackMissing means it was and only the confirmation is absent.
        QTest::addColumn<ThresholdStep>("step");

        QTest::newRow("a command not acknowledged is refused") << "N" << Acknowledged << ThresholdStep::CommandRefused;
        QTest::newRow("an empty first reply is refused") << "" << Acknowledged << ThresholdStep::CommandRefused;
        QTest::newRow("a read-back answered N is missing") << Acknowledged << "N" << ThresholdStep::ReadBackMissing;
        QTest::newRow("a read-back not answered is missing") << Acknowledged << "" << ThresholdStep::ReadBackMissing;
        QTest::newRow("a read-back that fails is missing") << Acknowledged << "throw" << ThresholdStep::ReadBackMissing;
        QTest::newRow("an acknowledged read-back") << Acknowledged << "A0000012C00080000" << ThresholdStep::ReadBack;
    }
    void thresholdTransactionTellsWhereItEnded()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(ThresholdStep, step);
        fake().setReply("WriteThreshHold", first);
        if (second == QLatin1String("throw"))
            fake().setThrow("GetThreshHold", "port gone");
        else
            fake().setReply("GetThreshHold", second);
        // No row expects -1, so a transaction that leaves the step unset fails the comparison.
        ThresholdStep ended = ThresholdStep(-1);
        // The step pointer is the last argument and may be left out, as the calls in the tests
        // above do.
        const QString reply = ops->thresholdTransaction(Handle, Port, Address, "012C000800000000", 50, &ended);
        QCOMPARE(ended, step);
        // What the caller tests stays as it was.
        QCOMPARE(isAcknowledged(reply), step == ThresholdStep::ReadBack);
    }

    // Unlike a failed fetch, a write that throws reaches the caller as a DeviceError. The
    // attempted call is still in the list, and no fetch follows it.
    void thresholdWriteFailureReachesTheCaller()
    {
        fake().setThrow("WriteThreshHold", "port gone");
        QVERIFY_THROWS_EXCEPTION(DeviceError, ops->thresholdTransaction(Handle, Port, Address, "00A0000800000000", 50));
        QCOMPARE(fake().calls, QStringList({"WriteThreshHold 2 3 00A0000800000000"}));
    }

    void parameterWrite_data()
    {
        QTest::addColumn<Parameter>("which");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("period, delay 50 waits 50")
            << Parameter::Period << 30 << 50 << "WritePeriod 2 3 30" << QList<int>{50};
        QTest::newRow("frequency") << Parameter::Frequency << 60 << 50 << "WriteFreq 2 3 60" << QList<int>{50};
        QTest::newRow("noise") << Parameter::Noise << 100 << 50 << "WriteNoise 2 3 100" << QList<int>{50};
        QTest::newRow("address") << Parameter::Address << 12 << 50 << "WriteAddress 2 3 12" << QList<int>{50};
        QTest::newRow("flow") << Parameter::Flow << 95 << 50 << "WriteFlow 2 3 95" << QList<int>{50};
        QTest::newRow("index") << Parameter::Index << 5000 << 50 << "WriteIndex 2 3 5000" << QList<int>{50};
        QTest::newRow("delay 0 waits nothing") << Parameter::Period << 30 << 0 << "WritePeriod 2 3 30" << QList<int>{};
        // Only a delay of exactly 0 is left out. The -5 is passed on as it is, so what a negative
        // time does is up to the waiter.
        QTest::newRow("negative delay still waits")
            << Parameter::Period << 30 << -5 << "WritePeriod 2 3 30" << QList<int>{-5};
        // -70000 fits neither a signed nor an unsigned 16-bit word, so this row shows that the
        // value is not narrowed or range-checked on its way to the library call.
        QTest::newRow("value passed unscaled and signed")
            << Parameter::Flow << -70000 << 0 << "WriteFlow 2 3 -70000" << QList<int>{};
    }
    void parameterWrite()
    {
        QFETCH(Parameter, which);
        QFETCH(int, value);
        QFETCH(int, delay);
        QFETCH(QString, call);
        QFETCH(QList<int>, waits);
        // Answers whichever library function is called with A and the argument text, so a reply of
        // A30 proves that the value arrived as decimal digits.
        fake().responder = [](const QString &, int, const QString &argument) { return QStringLiteral("A") + argument; };

        QCOMPARE(ops->writeParameter(which, Handle, Port, Address, value, delay),
                 QStringLiteral("A") + QString::number(value));
        QCOMPARE(fake().calls, QStringList{call});
        QCOMPARE(recorder->waits, waits);
    }

    // The delay follows the write itself and not its success: N comes back unchanged and the 50 is
    // waited all the same.
    void parameterWriteWaitsEvenWhenRefused()
    {
        fake().setReply("WritePeriod", "N");
        QCOMPARE(ops->writeParameter(Parameter::Period, Handle, Port, Address, 30, 50), QStringLiteral("N"));
        QCOMPARE(recorder->waits, QList<int>{50});
    }

    void sizeWrite_data()
    {
        QTest::addColumn<SizeBlock>("which");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QList<int>>("waits");
        // The eight sizes differ, so a swapped pair changes the call line. They go out as given:
        // the halving seen when sizes are read has no counterpart here.
        QTest::newRow("first eight in order, delay waited")
            << SizeBlock::First8 << 50 << "Write8Sizes 2 3 2,3,4,5,6,7,8,9" << QList<int>{50};
        QTest::newRow("last eight in order, delay 0 waits nothing")
            << SizeBlock::Last8 << 0 << "WriteLast8Sizes 2 3 2,3,4,5,6,7,8,9" << QList<int>{};
    }
    void sizeWrite()
    {
        QFETCH(SizeBlock, which);
        QFETCH(int, delay);
        QFETCH(QString, call);
        QFETCH(QList<int>, waits);
        // A different reply for each function shows which one was called, and that its text is
        // what writeSizes returns.
        fake().setReply("Write8Sizes", "A8");
        fake().setReply("WriteLast8Sizes", "AL");

        const QString reply = ops->writeSizes(which, Handle, Port, Address, {2, 3, 4, 5, 6, 7, 8, 9}, delay);

        QCOMPARE(reply, which == SizeBlock::First8 ? QStringLiteral("A8") : QStringLiteral("AL"));
        QCOMPARE(fake().calls, QStringList{call});
        QCOMPARE(recorder->waits, waits);
    }

    void millisecondWaitGoesToTheWaiter()
    {
        // A direct wait of 0 does reach the waiter, unlike a delay of 0 in a write, which is
        // dropped before it.
        ops->wait(25);
        ops->wait(0);
        QCOMPARE(recorder->waits, QList<int>({25, 0}));
        QVERIFY(fake().calls.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The .moc include that follows is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "test_device_operations.moc"
