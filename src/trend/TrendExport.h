#pragma once

#include "TrendViewState.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace mirovex {

class MessageService;
class TrendRing;
class UserPrompts;

// The trend window's exports: the plot as a PNG image and the readings of
// the range on screen as CSV. Each asks for the file (offered under the
// counter's address and the time), writes it whole and says why when it
// cannot; cancelled, it writes nothing.
class TrendExport {
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    TrendExport(UserPrompts &prompts, MessageService &messages, Clock clock);

    // The widget as it looks on screen.
    void png(QWidget &plot, int address, QWidget *parent);
    void csv(const TrendRing &ring, const QStringList &headings, int port, int address, const TrendRange &range,
             QWidget *parent);

private:
    QString askPath(const QString &title, const QString &filter, const QString &suffix, int address,
                    QWidget *parent) const;
    void refuse(const QString &path, const QString &reason);

    UserPrompts &m_prompts;
    MessageService &m_messages;
    Clock m_clock;
};

} // namespace mirovex
