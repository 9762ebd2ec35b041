#pragma once

#include "engine/scheduler_window.h"

#include <QMainWindow>

namespace corvane {

/// The program's main window.
class Tshutdown_manager final : public QMainWindow, public SchedulerWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tshutdown_manager)

public:
    explicit Tshutdown_manager(QWidget *parent = nullptr);
    ~Tshutdown_manager() override;

    // What the scheduler reads and commands. Until the condition page exists the task list is empty
    // and nothing is performed without a confirmation.
    int TaskCount() const override;
    TShutdownAction *TaskAction(int row) const override;
    QString TaskCaption(int row) const override;
    int LogicalConditionIndex() const override;
    bool ShutdownStarted() const override;
    bool ShowConfirmationWindow() const override;
    bool AutoStart() const override;
    TDateTime StartTimeOfDay() const override;
    std::int32_t ShowShutdownConfirmWindow(std::int32_t actionKind) override;
    void ClearTaskList() override;
    void StartStopCommand() override;
    void CloseMainWindow() override;
    void HideMainWindow() override;
    void ShowTrayIcon() override;
    void TrayLeftClick() override;

private:
    TDateTime m_startTimeOfDay = 0;
    bool m_shutdownStarted = false;
};

} // namespace corvane
