#pragma once

#include "PollTick.h"

#include "device/protocol/OneBased.h"

#include <QDateTime>
#include <QFile>
#include <QObject>

#include <functional>

class QLabel;

namespace mirovex {

class RecordingIndicator;
struct SharedState;
class MessageService;
class AppSettings;

// What recording reads from the window: the channel headings for the
// header row, and where it says that it records.
struct ReadingsRecorderView {
    OneBased<QLabel *, 8> Ch;
    QLabel *Comp = nullptr;
    RecordingIndicator &indicator;
};

// What recording uses of the program's services.
struct RecordingServices {
    SharedState &state;
    MessageService &messages;
    AppSettings &settings;
};

// Records the readings of polling into a CSV file: one row per tick that
// read counts and whose replies fit their layout (see ReadingsCsv.h).
// Records when the setting Record is "True" or a file was named (--record
// FILE); without a file, each polling run gets a new file in the data
// folder, named by its start and the counter's address. A file that cannot be written ends the recording with
// a message; polling goes on.
class ReadingsRecorder : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ReadingsRecorder(const ReadingsRecorderView &view, const RecordingServices &services);

    // Every polling run appends to this file (header row when it is empty).
    void setFile(const QString &path) { m_namedFile = path; }
    QString namedFile() const { return m_namedFile; }
    // Where the files of the runs go; empty: readingsFolder().
    void setFolder(const QString &folder) { m_folder = folder; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    bool isRecording() const { return m_file.isOpen(); }
    // The file being written; empty when not recording.
    QString path() const { return m_file.isOpen() ? m_file.fileName() : QString(); }

    // A polling run starts: open the file when recording is asked for.
    void start();
    void record(const PollTick &tick);
    void stop();

private:
    bool wanted() const;
    QString runFile() const;
    bool write(const QByteArray &bytes);
    void fail(const QString &path, const QString &reason);

    ReadingsRecorderView m_view;
    RecordingServices m_services;
    Clock m_clock;
    QString m_namedFile;
    QString m_folder;
    QFile m_file;
};

} // namespace mirovex
