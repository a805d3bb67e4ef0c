#pragma once

#include <QString>

namespace mirovex {

// A file or a folder the program keeps, as "About…" lists it.
struct ProgramPlace {
    QString what; // "Calibration journal"
    QString path; // empty: none is kept
    bool isFolder = false; // else a file, whose folder "Open Folder" opens
};

// Shows a folder in the desktop's file manager. "About…" opens folders only
// through this, so a test can record instead of opening anything.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // False when no file manager took it.
    virtual bool open(const QString &folder) = 0;
};

class DesktopFolderOpener final : public FolderOpener {
public:
    bool open(const QString &folder) override;
};

} // namespace mirovex
