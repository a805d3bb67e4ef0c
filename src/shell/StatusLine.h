#pragma once

#include "Actions.h"

#include <QString>

namespace mirovex {

// The status line, as the subsystems see it: panel 0 is the action line,
// panel 1 the error line.
class StatusLine {
public:
    virtual QString statusText(int panel) const = 0;
    virtual void setStatusText(int panel, const QString &text) = 0;
    virtual void DisplayAction(Action code) = 0;

protected:
    ~StatusLine() = default;
};

} // namespace mirovex
