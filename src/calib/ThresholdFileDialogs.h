#pragma once

#include "device/records/ThresholdFileFormat.h"

#include <QDialog>
#include <QString>

#include <array>

class QTableWidget;

namespace mirovex {

// What a write from a threshold file shows before it asks to overwrite.
struct ThresholdPreview {
    QString fileName; // as chosen, for the caption
    ThresholdSet file;
    std::array<QString, 16> shown; // the sixteen fields as they stand, position 1 first
    int selectedAddress = 0; // the counter the values would go to
};

// The questions a threshold file asks the user: which file, and whether the
// values previewed should go on to be written. Tests answer them in advance.
class ThresholdFileDialogs {
public:
    virtual ~ThresholdFileDialogs() = default;
    // The file to save to, starting from `suggested`; empty when cancelled.
    virtual QString saveFileName(const QString &suggested) = 0;
    // The file to write from; empty when cancelled.
    virtual QString openFileName() = 0;
    // True to go on to the warning box.
    virtual bool acceptPreview(const ThresholdPreview &preview) = 0;
};

// The file's sixteen values beside the ones shown now, differing rows in
// bold; "Continue" goes on, "Cancel" ends the write with nothing sent.
class ThresholdPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ThresholdPreviewDialog(QWidget *parent, const ThresholdPreview &preview);

    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};

// The platform's file dialogs and the preview dialog, over `parent`. The
// folder of the last file chosen is offered again.
class QtThresholdFileDialogs final : public ThresholdFileDialogs {
public:
    explicit QtThresholdFileDialogs(QWidget *parent) : m_parent(parent) {}

    QString saveFileName(const QString &suggested) override;
    QString openFileName() override;
    bool acceptPreview(const ThresholdPreview &preview) override;

private:
    QWidget *m_parent;
    QString m_folder;
};

} // namespace mirovex
