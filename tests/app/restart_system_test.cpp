// A start with "/restart" is how the error dialog brings the program back while the instance that asked is still
// ending; the single-instance guard must let the new one in once the old one has gone, and only then.

#include "system/program_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// Well inside the time a restarted start waits for the ending instance, so it is still waiting then.
constexpr int WhileTheOldOneRunsMilliseconds = 1000;

using RestartStart = test::ProgramFixture;

TEST_F(RestartStart, WaitsForTheEndingInstanceAndThenRunsWhereAPlainStartLeaves)
{
    QProcess &old = Start({});
    ASSERT_TRUE(WaitUntilUp(old, UserSettingsFolder()));

    QProcess &plain = Start({});
    EXPECT_EQ(ExitCode(plain), 0) << "a second plain start leaves at once";

    QProcess &restarted = Start({u"/restart"_s});
    EXPECT_FALSE(restarted.waitForFinished(WhileTheOldOneRunsMilliseconds))
        << "a restarted start waits while the old instance still holds the token";
    EXPECT_FALSE(HoldsToken(restarted));

    EXPECT_EQ(Terminate(old), 0);
    // The settings folder is already there from the old instance, so "up" means here: the new one holds the token
    // and listens for the end of the session.
    ASSERT_TRUE(WaitUntilListening(restarted)) << "the restarted instance took over";
    EXPECT_TRUE(HoldsToken(restarted));
    EXPECT_EQ(Terminate(restarted), 0);
}

} // namespace
} // namespace corvane
