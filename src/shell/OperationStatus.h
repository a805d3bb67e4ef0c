#pragma once

#include <QString>

#include <functional>

namespace mirovex {

// Where an operation shows how far it has got and how it ended. The
// controllers report through this alone, so none of them needs the window.
class OperationStatus {
public:
    virtual ~OperationStatus() = default;

    // k of n steps done; the first call of an operation replaces its
    // predecessor's outcome with a progress bar.
    virtual void showProgress(int k, int n) = 0;
    // The bar goes away; an outcome reported in the same step takes its
    // place, else the rest text comes back.
    virtual void endProgress() = 0;
    // For an operation the user may end: a stop button beside the bar, and
    // Escape in the window, call `stop` until the bar goes away.
    virtual void offerStop(std::function<void()> stop) = 0;
    // Shown for a while, or until the next operation shows its progress or
    // its own outcome; then the rest text comes back.
    virtual void showOutcome(const QString &text) = 0;
};

} // namespace mirovex
