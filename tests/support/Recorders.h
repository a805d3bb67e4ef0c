#pragma once

#include "calib/ThresholdFileDialogs.h"
#include "shell/MessageService.h"
#include "shell/ProgramPlaces.h"
#include "shell/Tone.h"
#include "shell/UserPrompts.h"
#include "support/device/RecordingWaiter.h"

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

// Answers the threshold file questions as the test set them, and keeps what
// was asked: an empty path cancels the file choice.
class ScriptedFileDialogs final : public ThresholdFileDialogs {
public:
    QString savePath;
    QString openPath;
    bool acceptsPreview = true;
    QStringList suggestedNames;
    QList<ThresholdPreview> previews;

    QString saveFileName(const QString &suggested) override
    {
        suggestedNames << suggested;
        return savePath;
    }
    int openAsked = 0;
    QString openFileName() override
    {
        ++openAsked;
        return openPath;
    }
    bool acceptPreview(const ThresholdPreview &preview) override
    {
        previews << preview;
        return acceptsPreview;
    }
};

// Records the folders "About…" is asked to open and opens none; answers
// `opens`.
class RecordingFolderOpener final : public FolderOpener {
public:
    QStringList opened;
    bool opens = true;
    bool open(const QString &folder) override
    {
        opened << folder;
        return opens;
    }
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

// Answers input and file dialogs from queues prepared by the test and
// records each as "Text: label" or "Save: suggested", each save dialog's
// title in `saveTitles` and the text each input dialog opened with in
// `filledIn`. With a queue empty the dialog counts as cancelled.
class ScriptedPrompts final : public UserPrompts {
public:
    QStringList asked;
    QStringList saveTitles;
    QStringList filledIn;
    QList<std::optional<QString>> texts;
    QStringList files;
    std::optional<QString> askText(const QString &title, const QString &label, const QString &text) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter, QWidget *over) override;
};

} // namespace mirovex::test
