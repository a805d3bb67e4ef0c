#pragma once

#include <QObject>

namespace mirovex {

class frmMain;
struct AppServices;

// Reads the nine size boundaries and labels the channel headings.
class SizeRead : public QObject {
    Q_OBJECT
public:
    SizeRead(frmMain &window, AppServices &services);

    void HandleSizes();
    void DisplayThreshs();

private:
    frmMain &m_window;
    AppServices &m_services;
};

} // namespace mirovex
