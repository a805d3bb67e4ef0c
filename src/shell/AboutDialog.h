#pragma once

#include "ProgramPlaces.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace mirovex {

struct AppServices;

// "About…": the version, the Qt version and the link in use; the files and
// folders the program keeps, each with "Open Folder"; the line statistics,
// one row per port and address, in a table that scrolls. However many
// counters were called, it fits the available area of its screen.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget *parent, AppServices &services);

    QLabel *Facts() const { return m_facts; } // version, Qt version, link; a line each
    QTableWidget *Places() const { return m_places; } // what, where, "Open Folder"
    QLabel *StatisticsCaption() const { return m_statisticsCaption; }
    QTableWidget *Statistics() const { return m_statistics; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *openFolderButton(int row) const;

    // The folder "Open Folder" opens for `place`: the folder itself, or the
    // file's; empty when the place has no path.
    static QString folderOf(const ProgramPlace &place);

private:
    void fillPlaces(const QList<ProgramPlace> &places);
    void fillStatistics();
    void openFolder(const QString &folder);
    void fitScreen();

    AppServices &m_services;
    QLabel *m_facts = nullptr;
    QTableWidget *m_places = nullptr;
    QLabel *m_statisticsCaption = nullptr;
    QTableWidget *m_statistics = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace mirovex
