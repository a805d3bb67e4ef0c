/*
 * Asks the user through Qt's modal dialogs, which block the caller until they are closed.
 */
#include "UserPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace mirovex {

std::optional<QString> QtUserPrompts::askText(const QString &title, const QString &label, const QString &text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, title, label, QLineEdit::Normal, text, &ok);
    // The flag, not the text, tells a cancel: accepting an empty line returns an empty string, not
    // nullopt.
    if (!ok)
        return std::nullopt;
    return answer;
}

QString QtUserPrompts::saveFileName(const QString &title, const QString &suggested, const QString &filter,
                                    QWidget *over)
{
    return QFileDialog::getSaveFileName(over ? over : m_parent, title, suggested, filter);
}

} // namespace mirovex
