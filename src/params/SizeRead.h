#pragma once

#include "device/protocol/OneBased.h"
#include "monitor/SizeHandling.h"

#include <QObject>

class QLabel;

namespace mirovex {

struct AppServices;

// The channel headings a size read labels.
struct ChannelHeadings {
    OneBased<QLabel *, 8> Ch;
    QLabel *Comp = nullptr;
};

// Reads the nine size boundaries and labels the channel headings.
class SizeRead : public QObject, public SizeHandling {
    Q_OBJECT
public:
    SizeRead(const ChannelHeadings &view, AppServices &services);

    void HandleSizes() override;
    void DisplayThreshs();

private:
    ChannelHeadings m_view;
    AppServices &m_services;
};

} // namespace mirovex
