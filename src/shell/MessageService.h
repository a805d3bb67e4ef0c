#pragma once

#include <QString>

class QWidget;

namespace mirovex {

class SessionLog;

enum class MessageKind {
    Information, // caption "Information", OK
    Warning, // caption "Warning", Yes (default) and No; Esc answers No
    Confirmation, // caption "Confirm", Yes and No
};

enum class MessageAnswer { Ok, Yes, No };

// Shows one message box and returns the answer. Texts separate their lines
// with LineBreak (a carriage return).
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer present(MessageKind kind, const QString &text) = 0;
};

// Real modal message boxes.
class QtMessagePresenter final : public MessagePresenter {
public:
    explicit QtMessagePresenter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    MessageAnswer present(MessageKind kind, const QString &text) override;

private:
    QWidget *m_parent;
};

// Every message box of the program goes through here and is logged:
//   MSGBOX "<text>" -> OK|Yes|No
class MessageService {
public:
    explicit MessageService(MessagePresenter &presenter, SessionLog *log = nullptr);

    MessageAnswer show(MessageKind kind, const QString &text);
    void information(const QString &text) { show(MessageKind::Information, text); }
    // "ERROR!!!", a line break and the reason, with OK.
    void error(const QString &reason);
    // True only when the answer is Yes.
    bool warningYes(const QString &text) { return show(MessageKind::Warning, text) == MessageAnswer::Yes; }
    bool confirmYes(const QString &text) { return show(MessageKind::Confirmation, text) == MessageAnswer::Yes; }

private:
    MessagePresenter &m_presenter;
    SessionLog *m_log;
};

} // namespace mirovex
