#pragma once

#include "device/protocol/OneBased.h"

#include <QObject>

namespace mirovex {

class TPBEdit;
class DeviceOperations;
struct SharedState;

// What the auxiliary display uses of the program's services.
struct AuxServices {
    DeviceOperations &ops;
    SharedState &state;
};

// Shows one auxiliary read: inputs, cell voltage, alarms and the six parameters.
class AuxDisplay : public QObject {
    Q_OBJECT
public:
    // The thirteen fields Edit1-Edit13.
    using Fields = OneBased<TPBEdit *, 13>;
    AuxDisplay(const Fields &edit, const AuxServices &services);

    void HandleAuxes();
    void GetAuxes() { HandleAuxes(); }

private:
    Fields m_edit;
    AuxServices m_services;
};

} // namespace mirovex
