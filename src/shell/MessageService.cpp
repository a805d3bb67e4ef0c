/*
 * Shows modal message boxes and turns the button pressed into an answer; the service passes each
 * request to its presenter, waits for the answer, and then writes text and answer to the session
 * log, if there is one.
 */
#include "MessageService.h"

#include "device/bus/SessionLog.h"

#include <QMessageBox>
#include <QPushButton>

namespace mirovex {

MessageAnswer QtMessagePresenter::present(MessageKind kind, const QString &text)
{
    QString shown = text;
    // Only this copy is converted for display; the log line gets the text as the caller passed it.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(m_parent);
    box.setText(shown);
    switch (kind) {
    case MessageKind::Information:
        box.setWindowTitle(QStringLiteral("Information"));
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MessageAnswer::Ok;
    case MessageKind::Warning:
    case MessageKind::Confirmation:
        box.setWindowTitle(kind == MessageKind::Warning ? QStringLiteral("Warning") : QStringLiteral("Confirm"));
        box.setIcon(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Enter answers Yes, while Esc or closing the box answers No.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    return MessageAnswer::No;
}

MessageService::MessageService(MessagePresenter &presenter, SessionLog *log) : m_presenter(presenter), m_log(log)
{
}

MessageAnswer MessageService::show(MessageKind kind, const QString &text)
{
    const MessageAnswer answer = m_presenter.present(kind, text);
    // Written after the box has closed, since the line holds the answer; a null log skips it.
    if (m_log) {
        const char *word = answer == MessageAnswer::Ok ? "OK" : answer == MessageAnswer::Yes ? "Yes" : "No";
        m_log->write(QStringLiteral("MSGBOX %1 -> %2").arg(SessionLog::quoted(text), QLatin1String(word)));
    }
    return answer;
}

void MessageService::error(const QString &reason)
{
    information(QStringLiteral("ERROR!!!\r") + reason);
}

} // namespace mirovex
