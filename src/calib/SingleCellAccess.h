#pragma once

#include "CalromExchange.h"

#include "shell/DeviceWorkServices.h"

#include <QObject>

#include <optional>

class QPushButton;

namespace mirovex {

class StatusLine;
class TPBNumEdit;
class OperationStatus;

// The widgets single-cell access touches.
struct SingleCellView {
    TPBNumEdit *ThreshCSize = nullptr; // the size
    TPBNumEdit *ThreshCustom = nullptr; // the cell's value
    QPushButton *Button4 = nullptr; // "R"
    QPushButton *Button5 = nullptr; // "W"
    StatusLine &status;
};

// "R" and "W": read or write the CalROM cell of any size from 1 to 400.
// Touches neither the sixteen threshold fields nor the slot tables.
class SingleCellAccess : public QObject {
    Q_OBJECT
public:
    // Every value read or written, and every refusal, goes to `recorder`.
    SingleCellAccess(const SingleCellView &view, const DeviceWorkServices &services, OperationStatus &status,
                     CalromRecorder &recorder);

    void Button4Click();
    void Button5Click();
    void ThreshCSizeKeyDown(TPBNumEdit *sender, int key);
    void ThreshCustomKeyDown(TPBNumEdit *sender, int key);

private:
    // The cell that ThreshCSize names; shows the size used in the field and
    // sets CalRomAddress. Shows the error and gives nothing for a text that
    // is no size from 1 to 400.
    std::optional<CalromCell> cellFromSizeField();
    // What the slot row of the selected counter knows of a cell that is one
    // of the sixteen positions.
    std::optional<int> knownBefore(int cell) const;

    SingleCellView m_view;
    DeviceWorkServices m_services;
    OperationStatus &m_status;
    CalromRecorder &m_recorder;
};

} // namespace mirovex
