/*
 * Saves the sixteen shown thresholds to a file, and writes a file's thresholds to the counter and
 * checks them afterwards. The write runs over several events: writeFromFile keeps the file in
 * m_writing and starts the sequence, writeEnded starts a read, and readEnded compares what came
 * back. The two members also tell the handlers whether a sequence that ended belongs to a file at
 * all. Neither action starts while the counter is being polled or calibrated.
 */
#include "ThresholdFiles.h"

#include "CalromSequences.h"
#include "ThresholdBackup.h"

#include "device/protocol/CalromCells.h"
#include "device/protocol/ReplyDecoding.h"
#include "device/records/Conversions.h"
#include "shell/MessageService.h"
#include "shell/OperationStatus.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace mirovex {

namespace {
const QString kFromFile = QStringLiteral("Write from file");
}

// The actions are children of this object, so Qt deletes them with it. The end signals stay
// connected for the object's whole life, which is why their handlers must ignore sequences that
// were not started from a file.
ThresholdFiles::ThresholdFiles(const OneBased<TPBNumEdit *, 16> &fields, const ThresholdFilesServices &services,
                               OperationStatus &status, CalromSequences &sequences, ThresholdFileDialogs &dialogs,
                               Clock now)
    : m_fields(fields), m_services(services), m_status(status), m_sequences(sequences), m_dialogs(dialogs),
      m_now(std::move(now)), m_save(new QAction(QStringLiteral("Save Thresholds…"), this)),
      m_writeFromFile(new QAction(QStringLiteral("Write Thresholds from File…"), this))
{
    m_save->setObjectName(QStringLiteral("SaveThresholds"));
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_writeFromFile->setObjectName(QStringLiteral("WriteThresholdsFromFile"));
    m_writeFromFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_save, &QAction::triggered, this, &ThresholdFiles::saveThresholds);
    connect(m_writeFromFile, &QAction::triggered, this, &ThresholdFiles::writeFromFile);
    connect(&m_sequences, &CalromSequences::writeEnded, this, &ThresholdFiles::writeEnded);
    connect(&m_sequences, &CalromSequences::readEnded, this, &ThresholdFiles::readEnded);
}

// Stops at the first bad field, so the user gets one message at a time and the caller gets all
// sixteen values or none. Position n is stored at index n - 1.
std::optional<std::array<int, 16>> ThresholdFiles::shownValues()
{
    std::array<int, 16> values{};
    for (int n = 1; n <= 16; ++n) {
        const QString text = m_fields[n]->text();
        // Tested before parsing, so an empty field gets the hint about Read Cal instead of the
        // message about a bad value.
        if (text.isEmpty()) {
            m_services.messages.error(
                QStringLiteral("The thresholds cannot be saved while a field is empty (size %1).").arg(threshSize(n))
                + LineBreak + QStringLiteral("Read Cal fills all sixteen."));
            return std::nullopt;
        }
        const std::optional<int> value = strictInt(text);
        if (!value || !fitsCalromWord(*value)) {
            m_services.messages.error(
                QStringLiteral("The threshold of size %1 is no value 0-65535: \"%2\".").arg(threshSize(n)).arg(text));
            return std::nullopt;
        }
        values[static_cast<std::size_t>(n - 1)] = *value;
    }
    return values;
}

void ThresholdFiles::saveThresholds()
{
    const SharedState &s = m_services.state;
    if (s.CalBusy || s.PollingOn)
        return;
    const auto values = shownValues();
    if (!values) {
        m_status.showOutcome(QStringLiteral("Thresholds not saved"));
        return;
    }
    // Values and time are fixed before the dialog opens, so the file describes the moment of the
    // command, however long the user takes to choose a name.
    const ThresholdSet set = selectedCounterSet(m_services.state, m_services.linkInUse, *values, m_now());
    const QString suggested =
        QStringLiteral("calrom-%1-%2.json").arg(set.address).arg(set.time.toString(QStringLiteral("yyyyMMdd-HHmm")));
    const QString path = m_dialogs.saveFileName(suggested);
    if (path.isEmpty())
        return;
    QString error;
    if (!writeThresholdFile(path, set, &error)) {
        m_services.messages.error(
            QStringLiteral("The thresholds could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), error));
        m_status.showOutcome(QStringLiteral("Thresholds not saved"));
        return;
    }
    m_status.showOutcome(QStringLiteral("Thresholds saved to %1").arg(QFileInfo(path).fileName()));
}

// Reads and checks the file before showing anything. Cancelling the file choice or the preview
// ends quietly, with m_writing still empty.
void ThresholdFiles::writeFromFile()
{
    const SharedState &s = m_services.state;
    if (s.CalBusy || s.PollingOn)
        return;
    const QString path = m_dialogs.openFileName();
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<ThresholdSet> file = readThresholdFile(path, &error);
    if (!file) {
        m_services.messages.error(QStringLiteral("%1 is refused: %2").arg(QFileInfo(path).fileName(), error) + LineBreak
                                  + QStringLiteral("Nothing was written."));
        m_status.showOutcome(QStringLiteral("Thresholds not written"));
        return;
    }

    ThresholdPreview preview;
    preview.fileName = path;
    preview.file = *file;
    // Copies the raw texts, so the preview also works when a field is empty or holds no number,
    // which shownValues would refuse.
    for (int n = 1; n <= 16; ++n)
        preview.shown[static_cast<std::size_t>(n - 1)] = m_fields[n]->text();
    preview.selectedAddress = HextoInt(s.CurrentAddress);
    if (!m_dialogs.acceptPreview(preview))
        return;

    WriteTable table;
    table.name = kFromFile;
    table.values = file->values;
    table.lastPosition = true;
    // Set before the sequence starts, because writeEnded ignores an end that finds it empty.
    m_writing = *file;
    // `s` refers to the live state, so the CalBusy test below sees what this call did: still false
    // means that no write is running and the file can be dropped.
    m_sequences.confirmAndWrite(table);
    // Answered No: nothing started, nothing sent.
    if (!s.CalBusy)
        m_writing.reset();
}

void ThresholdFiles::writeEnded(bool complete)
{
    if (!m_writing)
        return;
    if (!complete) {
        // An abort verifies nothing: the counter holds part of the file.
        m_writing.reset();
        return;
    }
    // Raised before the read starts, so that readEnded recognises its end however early it comes.
    // If CalBusy is still false after the call, no read is running, and both members are cleared
    // so that a later, unrelated read is not compared with this file.
    m_verifying = true;
    m_sequences.InitCalValues();
    if (!m_services.state.CalBusy) {
        m_verifying = false;
        m_writing.reset();
    }
}

// m_verifying is raised only while m_writing holds a file, so past the first test there is a file
// to take.
void ThresholdFiles::readEnded(bool complete)
{
    if (!m_verifying)
        return;
    m_verifying = false;
    // The file is copied and the state cleared before any message is shown, so each way out below
    // leaves the object ready for the next write.
    const ThresholdSet file = *m_writing;
    m_writing.reset();
    if (!complete) {
        m_services.messages.error(QStringLiteral("The thresholds were written but could not be read back,") + LineBreak
                                  + QStringLiteral("so they are not verified."));
        m_status.showOutcome(QStringLiteral("Thresholds not verified"));
        return;
    }
    // One text for each size that differs: an empty list means verified, one entry reads "one
    // size" and three read "3 sizes".
    const QStringList differences = thresholdDifferences(m_sequences.readValues(), file);
    if (differences.isEmpty()) {
        m_services.messages.information(QStringLiteral("All 16 thresholds verified"));
        m_status.showOutcome(QStringLiteral("All 16 thresholds verified"));
        return;
    }
    const QString where =
        differences.size() == 1 ? QStringLiteral("one size") : QStringLiteral("%1 sizes").arg(differences.size());
    m_services.messages.error(QStringLiteral("The counter holds other values than the file at %1:").arg(where)
                              + LineBreak + differences.join(LineBreak));
    m_status.showOutcome(QStringLiteral("Thresholds differ from the file at %1").arg(where));
}

} // namespace mirovex
