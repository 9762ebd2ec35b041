#include "ui/shutdown_manager.h"

#include "platform/clock.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

Tshutdown_manager::Tshutdown_manager(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(u"shutdown_manager"_s);
    setWindowTitle(u"Corvane Shutdown"_s);

    // A time of day that passes after this moment, less a margin, is due at once rather than tomorrow.
    constexpr int StartMarginSeconds = 10;
    const TDateTime now = Now(platform::SystemClock());
    m_startTimeOfDay = now - std::floor(now) - StartMarginSeconds * OneSecond;
}

Tshutdown_manager::~Tshutdown_manager() = default;

int Tshutdown_manager::TaskCount() const
{
    return 0;
}

TShutdownAction *Tshutdown_manager::TaskAction(int) const
{
    return nullptr;
}

QString Tshutdown_manager::TaskCaption(int) const
{
    return QString();
}

int Tshutdown_manager::LogicalConditionIndex() const
{
    return 0;
}

bool Tshutdown_manager::ShutdownStarted() const
{
    return m_shutdownStarted;
}

bool Tshutdown_manager::ShowConfirmationWindow() const
{
    return true;
}

bool Tshutdown_manager::AutoStart() const
{
    return false;
}

TDateTime Tshutdown_manager::StartTimeOfDay() const
{
    return m_startTimeOfDay;
}

std::int32_t Tshutdown_manager::ShowShutdownConfirmWindow(std::int32_t)
{
    return ConfirmCancel;
}

void Tshutdown_manager::ClearTaskList() {}

void Tshutdown_manager::StartStopCommand()
{
    m_shutdownStarted = !m_shutdownStarted;
}

void Tshutdown_manager::CloseMainWindow()
{
    close();
}

void Tshutdown_manager::HideMainWindow()
{
    hide();
}

void Tshutdown_manager::ShowTrayIcon() {}

void Tshutdown_manager::TrayLeftClick()
{
    showNormal();
    raise();
    activateWindow();
}

} // namespace corvane
