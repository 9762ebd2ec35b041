#pragma once

#include "diagnostics/logwriter.h"

#include <QApplication>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>

namespace corvane {

/// The name of the single-instance token, one per user session.
inline constexpr char16_t InstanceTokenName[] = u"CorvaneShutdownSRV";
/// How long a start with "/restart" waits for the ending instance to let the token go.
inline constexpr std::chrono::milliseconds RestartTokenWait{5000};
/// The source the post-install page is told of.
inline constexpr char16_t PostInstallSource[] = u"shutdown";

/// The application object: hands exceptions that reach the event loop to the handler of unhandled errors.
class TShutdownApplication final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TShutdownApplication)

public:
    using UnhandledHandler = std::function<void(QObject *receiver, const std::exception_ptr &exception)>;

    TShutdownApplication(int &argc, char **argv);
    ~TShutdownApplication() override;

    /// Sets who is told of an exception that no code caught; without one the exception is only swallowed.
    void SetUnhandledHandler(UnhandledHandler handler) { m_unhandledHandler = std::move(handler); }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    UnhandledHandler m_unhandledHandler;
};

/// Which log files a run started with this first argument may write: the erase switches write none (in portable
/// mode, or always for "/eraseintel"). Compared exactly.
LogFilesAllowed LogFilesFor(const QString &firstArgument);

/// The whole program: the switches, the single instance, the start-up order, the event loop and the end. The
/// result is the process's exit status.
int RunCorvaneShutdown(int argc, char **argv);

} // namespace corvane
