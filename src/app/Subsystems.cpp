/*
 * Builds the controllers behind the main window and ties them together. The constructor hands them
 * the widgets and services they work with, mostly as small view and service structs, and several
 * controllers also take earlier ones by reference. Signals carry the rest: the window's closing
 * and activation reach the start-up controller, and polling ticks reach both the trend and the
 * readings recorder. The other methods let the owner set timer intervals and stop timers or
 * polling.
 */
#include "Subsystems.h"

#include "Application.h"

#include "shell/AppServices.h"
#include "shell/MainWindow.h"
#include "shell/OptionsDialog.h"
#include "shell/SharedState.h"

#include <QTimer>

namespace mirovex {

namespace {

// Collects a numbered set of widgets by calling the accessor with 1 to N, both included, as
// OneBased counts from 1. family<8, QLabel> over w.Ch, for example, calls Ch(1) to Ch(8), so the
// accessor must take every number in that range. The caller names N and Widget, and the accessor's
// type is deduced.
template<int N, typename Widget, typename Accessor> OneBased<Widget *, N> family(Accessor accessor)
{
    OneBased<Widget *, N> widgets;
    for (int n = 1; n <= N; ++n)
        widgets[n] = accessor(n);
    return widgets;
}

// Several controllers get their own array from here, but the pointers in them name the same
// sixteen widgets. What one controller changes in a field is therefore what the others find there.
OneBased<TPBNumEdit *, 16> thresholdFields(const frmMain &w)
{
    return family<16, TPBNumEdit>([&w](int n) { return w.Thresh(n); });
}

} // namespace

// C++ initialises members in the order the class declares them, not in the order of this list. The
// declarations must therefore keep m_aux and m_sizeRead before m_selection, m_selection before
// m_polling, m_backup before m_sequences, and m_thresholdFiles and m_serviceReport before
// m_thresholdMenu. Calls such as m_selection.TimerChangeAddress() and
// m_thresholdFiles.saveAction() need a finished object, not just its address. The window and the
// services are kept by reference in lambdas that run later, so both must outlive this object.
Subsystems::Subsystems(frmMain &w, AppServices &services, const FilesAndPrompts &files)
    : m_deviceWork{.ops = services.ops, .state = services.state, .tone = services.tone, .messages = services.messages},
      m_aux(family<13, TPBEdit>([&w](int n) { return w.Edit(n); }),
            AuxServices{.ops = services.ops, .state = services.state}),
      m_sizeRead(ChannelHeadings{.Ch = family<8, QLabel>([&w](int n) { return w.Ch(n); }), .Comp = w.Comp()},
                 SizeReadServices{.ops = services.ops, .state = services.state, .tone = services.tone}),
      m_selection(AddressSelectionView{.Addr = family<14, TPBNumEdit>([&w](int n) { return w.Addr(n); }),
                                       .Thresh = thresholdFields(w),
                                       .Edit10 = w.Edit(10),
                                       .controls = w},
                  m_deviceWork, m_sizeRead, m_aux, w.operationStatus()),
      m_polling(PollingView{.Chan = family<8, QLabel>([&w](int n) { return w.Chan(n); }),
                            .ChanComp = w.ChanComp(),
                            .btnPoll = w.btnPoll(),
                            .btnStop = w.btnStop(),
                            .controls = w,
                            .status = w},
                PollingServices{.ops = services.ops, .state = services.state, .tone = services.tone}, m_selection),
      m_readings(
          ReadingsRecorderView{.Ch = family<8, QLabel>([&w](int n) { return w.Ch(n); }),
                               .Comp = w.Comp(),
                               .indicator = w.recordingIndicator()},
          RecordingServices{.state = services.state, .messages = services.messages, .settings = services.settings}),
      m_scan(ScanView{.window = &w,
                      .btnScan = w.btnScan(),
                      .lockedByScan = {w.btnSize(), w.Button1(), w.Button2(), w.Button3(), w.Button4(), w.Button5()},
                      .Addr1 = w.Addr(1)},
             m_deviceWork, m_selection, w.operationStatus()),
      m_parameters(ParameterView{.edits = {w.NumEdit(8), w.NumEdit(9), w.NumEdit(10), w.NumEdit(11), w.NumEdit(12),
                                           w.NumEdit(13)},
                                 .controls = w,
                                 .status = w,
                                 .check = m_selection,
                                 .TimerChangeAddress = m_selection.TimerChangeAddress()},
                   ParameterServices{.ops = services.ops, .state = services.state, .messages = services.messages},
                   w.operationStatus()),
      m_sizeRanges(&w, w.btnSize(), m_deviceWork, m_sizeRead, m_selection, w.operationStatus()),
      m_backup(ThresholdBackupServices{.state = services.state,
                                       .settings = services.settings,
                                       .linkInUse = services.linkInUse},
               files.dataFolder, files.now, files.writeBackup),
      m_sequences(CalromSequencesView{.Thresh = thresholdFields(w),
                                      .ThreshLast = w.ThreshLast(),
                                      .Button1 = w.Button1(),
                                      .Button2 = w.Button2(),
                                      .Button3 = w.Button3(),
                                      .controls = w,
                                      .status = w,
                                      .check = m_selection,
                                      .statusCheck = m_polling},
                  m_deviceWork, w.operationStatus(), files.journal, m_backup),
      m_thresholdFiles(thresholdFields(w),
                       ThresholdFilesServices{
                           .state = services.state, .messages = services.messages, .linkInUse = services.linkInUse},
                       w.operationStatus(), m_sequences, files.dialogs, files.now),
      m_thresholds(
          ThresholdTableView{
              .Thresh = thresholdFields(w), .ThreshLast = w.ThreshLast(), .status = w, .check = m_selection},
          m_deviceWork, w.operationStatus(), files.journal),
      m_singleCell(SingleCellView{.ThreshCSize = w.ThreshCSize(),
                                  .ThreshCustom = w.ThreshCustom(),
                                  .Button4 = w.Button4(),
                                  .Button5 = w.Button5(),
                                  .status = w},
                   m_deviceWork, w.operationStatus(), files.journal),
      m_serviceReport(
          ServiceReportView{
              .Thresh = thresholdFields(w), .available = w.Button1(), .controls = w, .check = m_selection},
          ServiceReportServices{.ops = services.ops,
                                .state = services.state,
                                .messages = services.messages,
                                .settings = services.settings,
                                .waiter = services.waiter},
          w.operationStatus(), files.journal, files.prompts,
          [&services] { return linkSummary(services.linkInUse, services.settings, services.state.ComPort); }),
      // The threshold panel's menu, its entries in this order; it is there
      // exactly while "Write v3.0" can be used.
      m_thresholdMenu(
          w.threshPanel(),
          {m_thresholdFiles.saveAction(), m_thresholdFiles.writeFromFileAction(), m_serviceReport.reportAction()},
          w.Button1()),
      m_startup(StartupView{.window = &w,
                            .btnOptions = w.btnOptions(),
                            .btnExit = w.btnExit(),
                            .Addr1 = w.Addr(1),
                            .controls = w,
                            .status = w},
                StartupServices{.library = services.library,
                                .state = services.state,
                                .settings = services.settings,
                                .messages = services.messages},
                *this,
                // The Options dialog shows and changes what the whole program
                // keeps (the link, its port, the session log, ...).
                [this, &w, &services] {
                    // The dialog is made anew each time it is opened and destroyed when exec()
                    // returns, so the dialog object itself keeps nothing from one opening to the
                    // next. m_startup is read only when the lambda runs, which is why its own
                    // initialiser can name it.
                    frmOptions dialog(&w, m_startup, services);
                    dialog.exec();
                }),
      m_trend(TrendView{.countsPanel = w.CountsPanel(),
                        .Ch = family<8, QLabel>([&w](int n) { return w.Ch(n); }),
                        .Comp = w.Comp()},
              files.prompts, services.messages)
{
    // The connections need no undoing by hand, since Qt drops them when either end is destroyed.
    // Slots connected directly run in the order they were connected, so the trend gets a tick
    // before the recorder does.
    QObject::connect(&m_polling, &PollingController::ticked, &m_trend, &TrendController::addTick);
    // Polling and selection hold no reference to the trend; it learns of ticks and of a newly
    // selected counter through these connections.
    QObject::connect(&m_selection, &AddressSelection::selected, &m_trend, &TrendController::counterSelected);
    // On closing, FormClose is connected first and so runs before the trend's close. Swapping the
    // two lines would swap that order.
    QObject::connect(&w, &frmMain::closing, &m_startup, &StartupController::FormClose);
    QObject::connect(&w, &frmMain::closing, &m_trend, &TrendController::close);
    QObject::connect(&w, &frmMain::activated, &m_startup, &StartupController::FormActivate);
    // m_polling is built without the recorder, so these three connections are what make a
    // recording follow a polling run: start, one record per tick, stop. The recorder is handed no
    // polling controller to ask either.
    QObject::connect(&m_polling, &PollingController::pollingStarted, &m_readings, &ReadingsRecorder::start);
    QObject::connect(&m_polling, &PollingController::ticked, &m_readings, &ReadingsRecorder::record);
    QObject::connect(&m_polling, &PollingController::pollingStopped, &m_readings, &ReadingsRecorder::stop);
}

// The sequences and the service report run on timers of their own, so both must be told; otherwise
// one would keep its earlier interval. The value is passed on unchecked.
void Subsystems::setCalromTimerIntervals(int milliseconds)
{
    m_sequences.setTimerIntervals(milliseconds);
    m_serviceReport.setTimerInterval(milliseconds);
}

// Polling is not stopped here; stopPolling does that.
void Subsystems::stopTimers()
{
    // Stopping a QTimer that is not running does nothing, so this may be called at any moment and
    // more than once.
    m_sequences.oCalValuesTimer()->stop();
    // The parameter controller was given this same timer, so this one stop covers its use of it as
    // well.
    m_selection.TimerChangeAddress()->stop();
    // The report's gathering is ours, not the sequences': nothing of it may
    // tick into a window that is going away.
    m_serviceReport.oReportTimer()->stop();
}

void Subsystems::stopPolling()
{
    // Takes the path of the Stop button's own handler, so a stop from the program and a click run
    // the same code.
    m_polling.btnStopClick();
}

} // namespace mirovex
