#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mirovex::test {

// A sound server of our own for tests and benchmarks: its own runtime, state
// and home directories, no default script, no pid file, never exiting on
// idle, with one sink that is the default. Stopped when destroyed.
class PrivatePulseServer {
public:
    enum class Sink {
        Null, // swallows the samples on its own clock, like a machine without a sound card
        Pipe, // writes the samples as s16le mono 44100 Hz into fifoPath()
    };

    PrivatePulseServer() = default;
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    // Starts the server and waits until it listens; false with the reason
    // (including "not installed") otherwise.
    bool start(Sink sink, QString *error);
    // For PULSE_SERVER.
    QByteArray address() const;
    QString fifoPath() const;
    // Whatever the server printed so far (for failure messages).
    QString output();

    static bool isInstalled();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
};

// Points PULSE_SERVER at a server for as long as it lives, then restores it.
class PulseServerOverride {
public:
    explicit PulseServerOverride(const QByteArray &address);
    ~PulseServerOverride();

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace mirovex::test
