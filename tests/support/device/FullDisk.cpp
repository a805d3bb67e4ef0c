/*
 * Makes writes fail for lack of room in two ways: a shell script run on a tiny tmpfs, or a size
 * limit on this process. The script run hands its started process to finishRun for the result, and
 * the availability check is such a run with the script "true". The limit and the signal setting
 * are process-wide and last until the FileSizeLimit object goes.
 */
#include "FullDisk.h"
#include "Programs.h"

#include <QProcess>
#include <QTemporaryDir>

namespace mirovex::test {

QString smallDiskUnavailable()
{
    QTemporaryDir dir;
    const ProgramRun run = runOnSmallDisk(dir.path(), QStringLiteral("true"), {}, 20000);
    if (run.exitCode == 0)
        return QString();
    return QStringLiteral("no tmpfs of a test's own here (unshare -Urm and mount): %1").arg(run.err.trimmed());
}

// The mount and the script share one sh -c text, so a failed mount exits with 125 before the
// script can write into the real folder.
ProgramRun runOnSmallDisk(const QString &disk, const QString &script, const QProcessEnvironment &environment,
                          int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    // Inserted last, so it wins over a DISK in the caller's environment.
    env.insert(QStringLiteral("DISK"), disk);
    process.setProcessEnvironment(env);
    // -r: root inside, so the mount is allowed; -m: the mount stays in there.
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$DISK\" || exit 125\n") + script});
    // Reports why unshare did not start; finishRun would only say that it did not finish.
    if (!process.waitForStarted(10000)) {
        ProgramRun r;
        r.err = process.errorString();
        return r;
    }
    return finishRun(process, timeoutMs);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // Without this the write past the limit would end the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_oldAction);
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft one
    // again without privileges.
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes first, while SIGXFSZ is still ignored.
    setrlimit(RLIMIT_FSIZE, &m_old);
    sigaction(SIGXFSZ, &m_oldAction, nullptr);
}

} // namespace mirovex::test
