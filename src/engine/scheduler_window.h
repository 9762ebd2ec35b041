#pragma once

#include "engine/datetime.h"
#include "engine/shutdown_action.h"

#include <QString>

#include <cstdint>

namespace corvane {

/// What the scheduler needs from the main window: the task rows, the choices and settings it reads,
/// and the commands it gives after an action. Implemented by the main window.
class SchedulerWindow
{
public:
    /// Answers of ShowShutdownConfirmWindow other than a number of seconds to postpone by.
    static constexpr std::int32_t ConfirmPerform = 1;
    static constexpr std::int32_t ConfirmCancel = 3;

    SchedulerWindow() = default;
    SchedulerWindow(const SchedulerWindow &) = delete;
    SchedulerWindow &operator=(const SchedulerWindow &) = delete;
    virtual ~SchedulerWindow() = default;

    /// The number of rows of the task list.
    virtual int TaskCount() const = 0;
    /// The action of row i, or nullptr when the row carries none.
    virtual TShutdownAction *TaskAction(int row) const = 0;
    /// The caption of row i.
    virtual QString TaskCaption(int row) const = 0;
    /// The item index of the And/Or group: 0 "And", 1 "Or".
    virtual int LogicalConditionIndex() const = 0;
    /// Whether the list has been started with "Start" and not stopped since.
    virtual bool ShutdownStarted() const = 0;
    /// Whether to ask before acting (setting ShowConfirmationWindow).
    virtual bool ShowConfirmationWindow() const = 0;
    /// Whether the program starts with the session and stays in the tray after acting (setting AutoStart).
    virtual bool AutoStart() const = 0;
    /// The time of day 10 seconds before the main window was set up (a TDateTime fraction).
    virtual TDateTime StartTimeOfDay() const = 0;

    /// Shows the confirmation window for the action kind: 1 perform, 3 cancel, else seconds to postpone by.
    virtual std::int32_t ShowShutdownConfirmWindow(std::int32_t actionKind) = 0;
    /// The "Clear" command: destroys every row and its action.
    virtual void ClearTaskList() = 0;
    /// The "Start"/"Stop" command.
    virtual void StartStopCommand() = 0;
    /// Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
    /// Hides the main window.
    virtual void HideMainWindow() = 0;
    /// Makes the tray icon visible.
    virtual void ShowTrayIcon() = 0;
    /// Behaves as a left-button release on the tray icon.
    virtual void TrayLeftClick() = 0;
};

} // namespace corvane
