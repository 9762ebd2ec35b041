/*
 * Starts and stops test helper processes: a child is signalled when the test process dies, and
 * stopping escalates from terminate to kill.
 */
#include "helpers/child_process.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

namespace corvane::test {

void EndWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void StopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(ChildStopMilliseconds)) {
        process.kill();
        process.waitForFinished(ChildStopMilliseconds);
    }
}

} // namespace corvane::test
