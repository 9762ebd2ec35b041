// A start with "/restart" is how the error dialog brings the program back while the instance that asked is still
// ending; the single-instance guard must let the new one in once the old one has gone, and only then.

#include "system/program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// Well inside the time a restarted start waits for the ending instance, so it is still waiting then.
constexpr int WhileTheOldOneRunsMilliseconds = 1000;

class RestartStart : public test::ProgramFixture
{
protected:
    // The settings folder is already there from the old instance, so "up" means: the new one listens for the end
    // of the session, which the kernel shows as a caught SIGTERM.
    static bool CatchesTermination(const QProcess &process)
    {
        QFile status(u"/proc/"_s + QString::number(process.processId()) + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1U;
        }
        return false;
    }

    static bool WaitUntilListening(const QProcess &process)
    {
        const QDeadlineTimer deadline(WaitMilliseconds);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            if (CatchesTermination(process))
                return true;
            QThread::msleep(PollMilliseconds);
        }
        return false;
    }
};

TEST_F(RestartStart, WaitsForTheEndingInstanceAndThenRunsWhereAPlainStartLeaves)
{
    QProcess &old = Start({});
    ASSERT_TRUE(WaitUntilUp(old, UserSettingsFolder()));

    QProcess &plain = Start({});
    ASSERT_TRUE(plain.waitForFinished(WaitMilliseconds));
    EXPECT_EQ(plain.exitCode(), 0) << "a second plain start leaves at once";

    QProcess &restarted = Start({u"/restart"_s});
    EXPECT_FALSE(restarted.waitForFinished(WhileTheOldOneRunsMilliseconds))
        << "a restarted start waits while the old instance still holds the token";
    EXPECT_FALSE(HoldsToken(restarted));

    EXPECT_EQ(Terminate(old), 0);
    ASSERT_TRUE(WaitUntilUp(restarted, UserSettingsFolder())) << "the restarted instance took over";
    EXPECT_TRUE(HoldsToken(restarted));
    ASSERT_TRUE(WaitUntilListening(restarted));
    EXPECT_EQ(Terminate(restarted), 0);
}

} // namespace
} // namespace corvane
