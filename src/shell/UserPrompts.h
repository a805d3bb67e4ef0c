#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace mirovex {

// The input and file dialogs, as the controllers see them; tests answer them
// in advance.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // One line of text; nullopt when the dialog was cancelled.
    virtual std::optional<QString> askText(const QString &title, const QString &label, const QString &text) = 0;
    // A file to write, `suggested` offered first (a name or a path); empty
    // when the dialog was cancelled. `filter` as "PDF files (*.pdf)". The
    // dialog goes over `over`, or over the main window when null.
    virtual QString saveFileName(const QString &title, const QString &suggested, const QString &filter,
                                 QWidget *over) = 0;
};

// Real modal dialogs over `parent`.
class QtUserPrompts final : public UserPrompts {
public:
    explicit QtUserPrompts(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    std::optional<QString> askText(const QString &title, const QString &label, const QString &text) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter, QWidget *over) override;

private:
    QWidget *m_parent;
};

} // namespace mirovex
