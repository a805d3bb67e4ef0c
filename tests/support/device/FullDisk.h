#pragma once
// Disks that fill, for the tests of what Mirovex does when a write fails
// half way: a small tmpfs in a private mount namespace for the built
// programs, and a file size limit for this test process.
#include "Programs.h"

#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <sys/resource.h>

namespace mirovex::test {

// Empty when this machine lets a test mount a tmpfs of its own (unshare
// -Urm); else why not, for a QSKIP.
QString smallDiskUnavailable();

// Runs the shell `script` in a private mount namespace where the folder
// `disk` is a 64 KiB tmpfs of its own, named $DISK in the script. The mount
// ends with the script: what the test must see afterwards, the script copies
// out of it. `environment` is added to this process's.
ProgramRun runOnSmallDisk(const QString &disk, const QString &script, const QProcessEnvironment &environment = {},
                          int timeoutMs = 60000);

// While it lives, this process can write no file beyond `bytes`: a write
// past that fails with EFBIG ("File too large") as one on a full disk fails
// with ENOSPC, on whatever file system the test runs.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    struct sigaction m_oldAction {};
};

} // namespace mirovex::test
