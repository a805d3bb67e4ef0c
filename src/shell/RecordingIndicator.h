#pragma once

#include <QString>

namespace mirovex {

// Where the window says that readings are being recorded, and into which file.
class RecordingIndicator {
public:
    // `fileName` without its folders; empty: no recording any more.
    virtual void showRecording(const QString &fileName) = 0;

protected:
    ~RecordingIndicator() = default;
};

} // namespace mirovex
