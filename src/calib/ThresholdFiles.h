#pragma once

#include "ThresholdFileDialogs.h"

#include "device/protocol/OneBased.h"
#include "device/records/ThresholdFileFormat.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QAction;

namespace mirovex {

class CalromSequences;
class MessageService;
class OperationStatus;
struct SharedState;
class TPBNumEdit;

// What the threshold files use of the program's services.
struct ThresholdFilesServices {
    SharedState &state;
    MessageService &messages;
    QString linkInUse; // the link text the program was started with, kept in a saved file
};

// "Save Thresholds…" and "Write Thresholds from File…" of the threshold
// panel's menu. A write from a file goes: file, preview, the write warning,
// the backup when it is on, the write ticks with the file's table (size 100
// included), Read Cal, and a box with what the counter holds against the file.
class ThresholdFiles : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ThresholdFiles(const OneBased<TPBNumEdit *, 16> &fields, const ThresholdFilesServices &services,
                   OperationStatus &status, CalromSequences &sequences, ThresholdFileDialogs &dialogs, Clock now);

    QAction *saveAction() const { return m_save; }
    QAction *writeFromFileAction() const { return m_writeFromFile; }

    void saveThresholds();
    void writeFromFile();

private:
    // The sixteen fields as whole CalROM words; shows why not and gives
    // nothing when one is empty or holds anything else.
    std::optional<std::array<int, 16>> shownValues();
    void writeEnded(bool complete);
    void readEnded(bool complete);

    OneBased<TPBNumEdit *, 16> m_fields;
    ThresholdFilesServices m_services;
    OperationStatus &m_status;
    CalromSequences &m_sequences;
    ThresholdFileDialogs &m_dialogs;
    Clock m_now;
    QAction *m_save;
    QAction *m_writeFromFile;
    // The file being written, until its read-back has been compared.
    std::optional<ThresholdSet> m_writing;
    bool m_verifying = false;
};

} // namespace mirovex
