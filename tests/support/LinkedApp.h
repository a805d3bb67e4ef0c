#pragma once

#include "Recorders.h"

#include "app/Subsystems.h"

#include "device/bus/DeviceLibrary.h"
#include "device/bus/LinkStack.h"
#include "device/protocol/DeviceOperations.h"
#include "device/records/AppSettings.h"
#include "device/records/CalromJournal.h"
#include "shell/AppServices.h"
#include "shell/MainWindow.h"
#include "shell/MessageService.h"
#include "shell/SharedState.h"
#include "shell/Tone.h"

#include <QTemporaryDir>

#include <memory>

namespace mirovex::test {

// The real main window over any device library backend (the simulated bus,
// or a decorator around it), with the tone output and the waiter given by
// the caller, message boxes answered by a ScriptedPresenter, file and input
// dialogs by ScriptedFileDialogs and ScriptedPrompts, and settings in a
// temporary INI file. FormCreate has run; the port is set to `comPort`
// without running the start-up timer. The calibration journal and the
// backups are written into the same temporary folder. With a session log,
// the calls, tones, status texts and message boxes go on record as they do
// in the program started with --log.
struct LinkedApp {
    LinkedApp(DeviceLibrary &backend, ToneOutput &toneOutput, Waiter &waiter, int comPort = 1,
              SessionLog *log = nullptr);
    ~LinkedApp();

    // Clicks address button n (ComboClick) with its current text.
    void select(int slot);

    ScriptedPresenter presenter;
    ScriptedFileDialogs fileDialogs;
    ScriptedPrompts prompts;
    RecordingFolderOpener folders; // "Open Folder" in the About box
    QTemporaryDir settingsDir;
    SharedState state;
    // The calibration journal, in settingsDir, at a fixed time.
    CalromJournal journal;
    std::unique_ptr<AppSettings> settings;
    // How the backups before a write are put in place; a test may swap it.
    WholeFileWriter writeBackup = writeWholeFile;
    // The program's link stack over the backend: counted, logged when a
    // log is given, guarded.
    std::unique_ptr<LinkStack> link;
    std::unique_ptr<DeviceOperations> ops;
    std::unique_ptr<Tone> tone;
    std::unique_ptr<MessageService> messages;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<frmMain> window;
    std::unique_ptr<Subsystems> subsystems;
};

} // namespace mirovex::test
