#pragma once

#include "device/protocol/OneBased.h"
#include "monitor/SizeHandling.h"

#include <QObject>

class QLabel;

namespace mirovex {

class DeviceOperations;
struct SharedState;
class Tone;

// The channel headings a size read labels.
struct ChannelHeadings {
    OneBased<QLabel *, 8> Ch;
    QLabel *Comp = nullptr;
};

// What the size read uses of the program's services.
struct SizeReadServices {
    DeviceOperations &ops;
    SharedState &state;
    Tone &tone;
};

// Reads the nine size boundaries and labels the channel headings.
class SizeRead : public QObject, public SizeHandling {
    Q_OBJECT
public:
    SizeRead(const ChannelHeadings &view, const SizeReadServices &services);

    void HandleSizes() override;
    void DisplayThreshs();

private:
    ChannelHeadings m_view;
    SizeReadServices m_services;
};

} // namespace mirovex
