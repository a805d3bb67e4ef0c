/*
 * Test doubles that note what they were asked and then answer from a queue. The question is
 * recorded before the answer is taken from the front, so answers are used in the order the test
 * added them, and an empty queue falls back to a fixed answer.
 */
#include "Recorders.h"

namespace mirovex::test {

QList<int> RecordingToneOutput::frequencies() const
{
    QList<int> out;
    for (const QString &t : tones)
        out << t.section(QLatin1Char('/'), 0, 0).toInt();
    return out;
}

MessageAnswer ScriptedPresenter::present(MessageKind kind, const QString &text)
{
    const char *name = kind == MessageKind::Information ? "Information"
                       : kind == MessageKind::Warning   ? "Warning"
                                                        : "Confirmation";
    shown << QStringLiteral("%1: %2").arg(QLatin1String(name), text);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return kind == MessageKind::Information ? MessageAnswer::Ok : MessageAnswer::No;
}

QStringList ScriptedPresenter::texts() const
{
    QStringList out;
    // Cuts at the first ": " and keeps the rest, so "Warning: a: b" gives "a: b".
    for (const QString &s : shown)
        out << s.section(QStringLiteral(": "), 1);
    return out;
}

std::optional<QString> ScriptedPrompts::askText(const QString &, const QString &label, const QString &text)
{
    asked << QStringLiteral("Text: ") + label;
    filledIn << text;
    return texts.isEmpty() ? std::nullopt : texts.takeFirst();
}

QString ScriptedPrompts::saveFileName(const QString &title, const QString &suggested, const QString &, QWidget *)
{
    asked << QStringLiteral("Save: ") + suggested;
    saveTitles << title;
    return files.isEmpty() ? QString() : files.takeFirst();
}

} // namespace mirovex::test
