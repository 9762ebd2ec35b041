// Exceptions that escape an event handler, caught by the program's own application object. This executable has its
// own main, since the application object under test has to be the process's one.

#include "app/startup.h"
#include "diagnostics/unhandled_exceptions.h"
#include "diagnostics/logwriter.h"
#include "platform/clock.h"
#include "helpers/utils_test_support.h"
#include "ui/error_dialog.h"
#include "ui/forms_test_support.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TShutdownApplication &Application()
{
    return *static_cast<TShutdownApplication *>(QCoreApplication::instance());
}

// The program's wiring: the application hands what escaped to the holder, which shows the error dialog.
class UnhandledException : public ::testing::Test
{
protected:
    void SetUp() override
    {
        exceptions.SetErrorDialogFactory([this]() -> std::unique_ptr<ErrorDialogView> {
            return std::make_unique<TErrorMessageFormBrx3>(TFormContext{}, actions);
        });
        Application().SetUnhandledHandler([this](QObject *receiver, const std::exception_ptr &exception) {
            exceptions.GlobalException(receiver, exception);
        });
    }

    void TearDown() override { Application().SetUnhandledHandler({}); }

    test::LogCapture log;
    TErrorDialogActions actions;
    TExceptClass exceptions{ProcessLogWriter(), platform::SystemClock()};
};

struct ThrowCase
{
    const char *name;
    std::function<void()> raise;
    QString message; // what the dialog shows; empty: whatever the handler makes of it
};

void PrintTo(const ThrowCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnhandledExceptionKinds : public UnhandledException, public ::testing::WithParamInterface<ThrowCase>
{};

TEST_P(UnhandledExceptionKinds, FromATimerShowTheDialogAndTheLoopGoesOnAfterIgnore)
{
    QEventLoop loop;
    // The error comes first; the answer is looked for inside the dialog's own loop.
    QTimer::singleShot(0, &loop, GetParam().raise);
    QString shown;
    bool showing = false;
    test::WhenModalOpens<TErrorMessageFormBrx3>([&](TErrorMessageFormBrx3 *dialog) {
        shown = dialog->Label1()->text();
        showing = dialog->IsShowing();
        dialog->SpTBXButton3()->click();
    });
    // Takes effect once the handler has returned to this loop.
    QTimer::singleShot(0, &loop, [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    failsafe.start(std::chrono::seconds(20));
    ASSERT_EQ(loop.exec(), 0) << "the event loop did not come back";

    EXPECT_TRUE(showing);
    if (!GetParam().message.isEmpty()) {
        EXPECT_EQ(shown, GetParam().message);
    }
    EXPECT_FALSE(exceptions.InHandler());
    const QStringList lines = log.MainLog();
    const qsizetype handled = test::LogCapture::Count(lines, u"GlobalException: "_s);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(test::LogCapture::Count(lines, u"Error Message form Parameters: Open$"_s), 1);
    EXPECT_EQ(test::LogCapture::Count(lines, u"Error Message form Parameters: Click Ignore$"_s), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnhandledExceptionKinds,
                         ::testing::Values(ThrowCase{"StandardException", [] { throw std::runtime_error("bad state"); },
                                                     u"bad state"_s},
                                           ThrowCase{"AnythingElse", [] { throw 42; }, QString()}),
                         [](const ::testing::TestParamInfo<ThrowCase> &info) { return std::string(info.param.name); });

// Restart's request to quit ends the application's own loop, after the handler has returned, and the program's
// usual end (aboutToQuit) follows. The loop ends for good, so this runs in a child.
TEST(UnhandledExceptionDeathTest, RestartEndsTheApplicationLoopThroughItsNormalEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int EndedNormally = 7;
    EXPECT_EXIT(
        {
            TExceptClass exceptions(ProcessLogWriter(), platform::SystemClock());
            bool restartAsked = false;
            TErrorDialogActions actions = SystemErrorDialogActions();
            actions.restartProgram = [&restartAsked] { return restartAsked = true; };
            exceptions.SetErrorDialogFactory([&actions]() -> std::unique_ptr<ErrorDialogView> {
                return std::make_unique<TErrorMessageFormBrx3>(TFormContext{}, actions);
            });
            Application().SetUnhandledHandler([&exceptions](QObject *receiver, const std::exception_ptr &exception) {
                exceptions.GlobalException(receiver, exception);
            });
            bool handlerReturnedFirst = false;
            QObject::connect(&Application(), &QCoreApplication::aboutToQuit, &Application(),
                             [&] { handlerReturnedFirst = !exceptions.InHandler(); });
            // The error comes first; the answer is looked for inside the dialog's own loop.
            QTimer::singleShot(0, &Application(), [] { throw std::runtime_error("restart me"); });
            test::WhenModalOpens<TErrorMessageFormBrx3>(
                [](TErrorMessageFormBrx3 *dialog) { dialog->SpTBXButton1()->click(); });
            const int status = QCoreApplication::exec();
            std::exit(status == 0 && restartAsked && handlerReturnedFirst ? EndedNormally : 1);
        },
        ::testing::ExitedWithCode(EndedNormally), "");
}

} // namespace
} // namespace corvane

int main(int argc, char **argv)
{
    // Test discovery runs the executable too, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    corvane::TShutdownApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
