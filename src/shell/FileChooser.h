#pragma once

#include <QString>

class QWidget;

namespace mirovex {

// Asks where to save a file. Behind an interface so tests can answer.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or an empty text when the person cancelled.
    // `suggested` is the proposed path; `filter` as QFileDialog takes it.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                 const QString &filter)
        = 0;
};

// The platform's save dialog.
class QtFileChooser final : public FileChooser {
public:
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                         const QString &filter) override;
};

} // namespace mirovex
