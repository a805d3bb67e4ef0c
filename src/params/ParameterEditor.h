#pragma once

#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ParameterRules.h"

#include <QObject>

#include <QString>
#include <array>

class QTimer;

namespace mirovex {

class ControlStates;
class DeviceCheck;
class StatusLine;
class TPBNumEdit;
class OperationStatus;
class DeviceOperations;
struct SharedState;
class MessageService;

// The widgets and peers parameter editing touches.
struct ParameterView {
    std::array<TPBNumEdit *, 6> edits{}; // Edit8 ... Edit13
    TPBNumEdit *NumEdit(int n) const { return edits[static_cast<std::size_t>(n - 8)]; }
    ControlStates &controls;
    StatusLine &status;
    DeviceCheck &check;
    QTimer *TimerChangeAddress = nullptr; // follows a counter to its new address
};

// What parameter editing uses of the program's services.
struct ParameterServices {
    DeviceOperations &ops;
    SharedState &state;
    MessageService &messages;
};

// The edit cycle of the six parameter boxes (period, frequency, noise,
// address, flow, index): remember the text on entering, mark a change as
// pending, and on Enter or leaving the box check the value and write it.
class ParameterEditor : public QObject {
    Q_OBJECT
public:
    ParameterEditor(const ParameterView &view, const ParameterServices &services, OperationStatus &status);

    void Edit12Enter(TPBNumEdit *sender);
    void Edit12Change(TPBNumEdit *sender);
    void Edit12KeyDown(TPBNumEdit *sender, int key);
    void Edit8aKeyDown(TPBNumEdit *sender, int key);
    void Edit9KeyDown(TPBNumEdit *sender, int key);
    void Edit10KeyDown(TPBNumEdit *sender, int key);
    void Edit11KeyDown(TPBNumEdit *sender, int key);
    void Edit13KeyDown(TPBNumEdit *sender, int key);
    void Edit12Exit(TPBNumEdit *sender);
    void Edit8aExit(TPBNumEdit *sender);
    void Edit9Exit(TPBNumEdit *sender);
    void Edit10Exit(TPBNumEdit *sender);
    void Edit11Exit(TPBNumEdit *sender);
    void Edit13Exit(TPBNumEdit *sender);

    // The reasons shown after "ERROR!!!" and a line break.
    static QString messageA(); // value out of range
    static QString messageB(); // frequency not above the period
    static QString messageC(); // address out of range
    static QString addressWarning();

private:
    // The window's side of a parameter: its bounds and cross-check come from
    // the shared rules (device/ParameterRules.h).
    struct Rule {
        Parameter parameter;
        const char *successText;
    };

    // Nothing happens while polling or a CalROM sequence runs.
    bool guardsAllow() const;
    static bool isEnter(int key);
    void keyDown(TPBNumEdit *sender, int key, void (ParameterEditor::*exitHandler)(TPBNumEdit *));
    void exitWithRule(TPBNumEdit *sender, const Rule &rule);
    // Shows the refusal's message (if any) and puts the old text back; the period stays silent.
    void refuse(TPBNumEdit *sender, ParameterRefusal refusal);
    // Converts strictly; on failure shows the conversion error and returns false.
    bool convert(const QString &text, int *value);
    QString write(Parameter parameter, int value);

    ParameterView m_view;
    ParameterServices m_services;
    OperationStatus &m_status;
};

} // namespace mirovex
