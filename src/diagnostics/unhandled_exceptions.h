#pragma once

#include "diagnostics/logwriter.h"
#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// The handler of exceptions that no code caught and that reached the application's event loop. It rewrites
// the global error file with the exception's message and call stack, logs a line, writes the logs to disk
// and, on the main thread, shows the error dialog. A crash by a fatal signal leaves the same file behind.
namespace corvane {

/// The error dialog as the handler needs it; the window itself belongs to the user interface.
class ErrorDialogView
{
public:
    ErrorDialogView() = default;
    ErrorDialogView(const ErrorDialogView &) = delete;
    ErrorDialogView &operator=(const ErrorDialogView &) = delete;
    virtual ~ErrorDialogView() = default;

    /// Whether the dialog is visible or running modally.
    virtual bool IsShowing() const = 0;
    /// Puts message into the dialog and shows it modally; returns when it is closed.
    virtual void ShowModal(const QString &message) = 0;
};

/// Makes the error dialog at its first need.
using ErrorDialogFactory = std::function<std::unique_ptr<ErrorDialogView>()>;

/// Whether the calling thread is the one the program started on.
bool IsMainThread();

/// The holder of the application's exception handler; one per program, alive for the whole run.
class TExceptClass final : public QObject
{
    Q_OBJECT

public:
    /// Logs through the process-wide log writer, stamped by the system clock.
    explicit TExceptClass(QObject *owner = nullptr);
    /// Logs through writer, stamped by clock; both must outlive the object. Fatal signals are caught from here.
    TExceptClass(LogWriter &writer, const platform::Clock &clock, QObject *owner = nullptr);
    /// Puts the previous handlers of fatal signals back and destroys the dialog.
    ~TExceptClass() override;
    Q_DISABLE_COPY_MOVE(TExceptClass)

    /// Handles an exception that reached the event loop unhandled; the application's notify calls it from
    /// its catch block with std::current_exception(). Never throws.
    void GlobalException(QObject *sender, const std::exception_ptr &exception);
    /// Rewrites the global error file with the exception's message and the calling thread's last call stack.
    void SaveGlobalErrorState(const std::exception_ptr &exception);
    /// True while GlobalException handles an exception on the main thread (the dialog may be up).
    bool InHandler() const { return m_inHandler; }
    /// Registers how the error dialog is made; without one no dialog is shown.
    void SetErrorDialogFactory(ErrorDialogFactory factory);
    /// The error dialog once made; null before its first need.
    ErrorDialogView *ErrorDialog() const { return m_errorDialog.get(); }

private:
    void ShowErrorDialog(const QString &message);

    LogWriter &m_writer;
    const platform::Clock &m_clock;
    std::atomic<bool> m_inHandler{false};
    bool m_fatalSignalsCaught = false;
    ErrorDialogFactory m_dialogFactory;
    std::unique_ptr<ErrorDialogView> m_errorDialog;
};

} // namespace corvane
