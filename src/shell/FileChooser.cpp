/*
 * Hands the save request to Qt's static file dialog and returns its answer unchanged.
 */
#include "FileChooser.h"

#include <QFileDialog>

namespace mirovex {

QString QtFileChooser::saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                    const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

} // namespace mirovex
