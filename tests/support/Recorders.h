#pragma once

#include "device/Waiter.h"
#include "shell/FileChooser.h"
#include "shell/MessageService.h"
#include "shell/Tone.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace mirovex::test {

// Records tones instead of playing them: "800/100".
class RecordingToneOutput final : public ToneOutput {
public:
    QStringList tones;
    void play(int frequency, int duration) override { tones << QStringLiteral("%1/%2").arg(frequency).arg(duration); }
    // Only the frequencies, in order.
    QList<int> frequencies() const;
};

// Records waits instead of sleeping.
class RecordingWaiter final : public Waiter {
public:
    QList<int> waits;
    void wait(int milliseconds) override { waits << milliseconds; }
};

// Answers message boxes from a queue prepared by the test and records each
// box as "Information: text" (line breaks as \r). With the queue empty it
// answers OK to information and No to a question.
class ScriptedPresenter final : public MessagePresenter {
public:
    QStringList shown;
    QList<MessageAnswer> answers;
    MessageAnswer present(MessageKind kind, const QString &text) override;
    // Only the texts, in order.
    QStringList texts() const;
};

// Answers save dialogs from a queue prepared by the test (an empty queue
// cancels) and records each dialog's caption.
class ScriptedFileChooser final : public FileChooser {
public:
    QStringList captions;
    QStringList answers;
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        captions << caption;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

} // namespace mirovex::test
