#include "app/startup.h"

#include "app/command_line.h"
#include "app/control_client.h"
#include "app/control_service.h"
#include "app/post_install.h"
#include "app/program_services.h"
#include "config/config_paths.h"
#include "config/configuration_folder.h"
#include "config/erase_settings.h"
#include "diagnostics/exception_recorder.h"
#include "diagnostics/unhandled_exceptions.h"
#include "diagnostics/crash_record.h"
#include "diagnostics/logwriter.h"
#include "engine/advance_warnings.h"
#include "engine/shutdown_settings.h"
#include "monitors/cpu_usage.h"
#include "platform/applications.h"
#include "platform/autostart.h"
#include "platform/environment.h"
#include "platform/exceptions.h"
#include "platform/notifications.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "ui/confirm_window.h"
#include "ui/shared_resources.h"
#include "ui/error_dialog.h"
#include "ui/problem_notice.h"
#include "ui/shutdown_manager.h"
#include "ui/tray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr char16_t ApplicationTitle[] = u"Corvane Shutdown";
// The name desktops know the program by (its desktop entry and icon).
constexpr char16_t DesktopFileName[] = u"corvane-shutdown";
constexpr std::uint32_t ColourMask = 0xFFFFFF;

void Print(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

QString FirstArgument(int argc, char **argv)
{
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
}

QString ProgramName(int argc, char **argv)
{
    return argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString::fromUtf16(DesktopFileName);
}

platform::AutostartCommand OwnStartupCommand()
{
    return StartupCommand(platform::SystemEnvironment().ExecutablePath());
}

QString SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return u"SIGTERM"_s;
    case SIGHUP:
        return u"SIGHUP"_s;
    case SIGINT:
        return u"SIGINT"_s;
    default:
        return QString::number(signalNumber);
    }
}

// The uninstaller's switches: nothing is shown, and nothing is written when there is nothing to remove.
int EraseSettings(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<platform::AutostartEntries> autostart =
        platform::OpenAutostartEntries(platform::DefaultAutostartFolder());
    CheckSimpleStartup(*autostart, false, OwnStartupCommand(), QString::fromUtf16(AutostartEntryName));
    ErasePortableSettings(ProgramFolder());
    return 0;
}

int OpenInstallPage(int argc, char **argv)
{
    // The address goes to the desktop's opener as a separate program, so no display is needed here: run without
    // one (a package installed from a console), the opener fails on its own and this switch still ends quietly.
    QCoreApplication application(argc, argv);
    OpenPostInstallPage(false, QString::fromUtf16(PostInstallSource));
    return 0;
}

void ProbeDesktop(TConfiguration &configuration)
{
    configuration.SetWindowColourProbe(
        [] { return static_cast<std::uint32_t>(QGuiApplication::palette().color(QPalette::Base).rgb()) & ColourMask; });
    configuration.SetWorkAreaProbe([] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen != nullptr && screen->availableGeometry().top() > screen->geometry().top();
    });
}

int RunNormal(int argc, char **argv, StartSwitch start)
{
    // The first step of all: a second instance leaves before it touches anything.
    const platform::InstanceTokenResult token = platform::AcquireInstanceToken(
        std::u16string(InstanceTokenName),
        start == StartSwitch::Restart ? RestartTokenWait : std::chrono::milliseconds::zero());
    if (token.status == platform::InstanceTokenStatus::HeldElsewhere)
        return 0;

    TShutdownApplication application(argc, argv);

    // The end of the session or of the system: quit requested, window closed (which saves the settings), loop
    // ended, logs flushed. Nothing here may keep the session waiting. Listening starts at once; requests arrive
    // through the event loop, so only once the window exists.
    std::unique_ptr<Tshutdown_manager> window;
    bool windowClosed = false;
    const auto endSession = [&window, &windowClosed](const QString &cause) {
        CommonLogRunEvent(u"EndSession"_s, cause);
        if (!window)
            return;
        window->EndSession();
        if (!windowClosed)
            window->close();
    };
    const std::unique_ptr<platform::SessionEndWatch> sessionEnd =
        platform::WatchSessionEnd([&endSession](const platform::SessionEndRequest &request) {
            endSession(request.cause == platform::SessionEndCause::Signal
                           ? u"Signal="_s + SignalName(request.signalNumber)
                           : u"System shutdown"_s);
        });

    TConfiguration &configuration = ProcessConfiguration();
    ProbeDesktop(configuration);
    configuration.GetConfigurationFolder(QString::fromUtf16(SettingsFileMarker));
    if (token.status == platform::InstanceTokenStatus::Failed) {
        CommonLogErrorEvent(u"Main"_s, u"Instance token fail"_s, QString(), true,
                            static_cast<std::uint32_t>(token.systemError));
    }

    // The exception recorder writes to the error log of the folder just chosen, and follows it when it moves.
    auto *capture = new TJvDebugHandler(&application);
    configuration.SetErrorLogFileReceiver([capture](const QString &fileName) { capture->SetLogFileName(fileName); });
    auto *exceptions = new TExceptClass(&application);
    application.SetUnhandledHandler([exceptions](QObject *receiver, const std::exception_ptr &exception) {
        exceptions->GlobalException(receiver, exception);
    });
    // Made at the first error that reaches the loop, by then translated and skinned like every other window.
    TData *data = nullptr;
    exceptions->SetErrorDialogFactory([&data]() -> std::unique_ptr<ErrorDialogView> {
        return std::make_unique<TErrorMessageFormBrx3>(data ? data->FormContext() : TFormContext{});
    });

    QCoreApplication::setApplicationName(QString::fromUtf16(ApplicationTitle));
    QGuiApplication::setApplicationDisplayName(QString::fromUtf16(ApplicationTitle));
    QGuiApplication::setDesktopFileName(QString::fromUtf16(DesktopFileName));

    configuration.SetDataModuleFactory([&data, &application] { data = new TData(&application); });
    configuration.CommonInit();
    StartCPUWatch();

    const std::unique_ptr<platform::AutostartEntries> autostart =
        platform::OpenAutostartEntries(platform::DefaultAutostartFolder());
    TShutdownSettings settings(configuration, *autostart, OwnStartupCommand());
    TProgramServices services;
    // The desktop warns before a waiting list acts, at the leads the settings name.
    const std::unique_ptr<platform::DesktopNotifications> notices =
        platform::CreateDesktopNotifications(ApplicationTitle, DesktopFileName);
    TAdvanceWarnings warnings(
        services.Engine(), *notices, [&settings] { return settings.Values().WarnMinutesBefore; },
        ConfirmCountdownStart);
    // The program list names the programs it can by their desktop entries.
    const std::unique_ptr<platform::ApplicationCatalog> applications = platform::CreateApplicationCatalog();
    TShutdownManagerContext context{configuration, *data, settings, services.Engine()};
    context.warnings = &warnings;
    context.applications = applications.get();
    ShowShutdownManager(window, context, FirstArgument(argc, argv));
    // Problems met so far (a damaged settings file) and later ones (a failed save) are told from here on.
    new TProblemNotice(window->TrayIcon1(), window.get());
    // A crash of the last run gets its call stack's source lines once the window is up: reading the debug
    // information takes a moment, and only after a crash.
    QTimer::singleShot(0, &application, [] { CompleteCrashRecord(ProcessLogWriter()); });
    // Terminals, scripts and other programs reach the task list through the session bus.
    TControlService control(services.Engine(), [&window] {
        if (!window)
            return;
        window->showNormal();
        MoveWindowToFront(window.get());
    });
    control.Register(QDBusConnection::sessionBus());

    QObject::connect(window.get(), &Tshutdown_manager::Closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(window.get(), &Tshutdown_manager::Closed, &application, [&windowClosed] { windowClosed = true; });

    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, [&window](QSessionManager &) {
        // The session may still be cancelled, so nothing closes yet; what matters is on disk.
        CommonLogRunEvent(u"EndSession"_s, u"Session manager"_s);
        window->EndSession();
        window->SaveSettings();
        SaveAllLogs(false);
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&endSession, &windowClosed] {
        if (!windowClosed)
            endSession(u"Quit"_s);
    });

    const int status = QCoreApplication::exec();

    // The window goes before the settings and services it works with.
    window.reset();
    // The holder, and with it the error dialog, goes while the application it belongs to still exists.
    application.SetUnhandledHandler({});
    delete exceptions;
    StopCPUWatch();
    CloseAllLogs();
    return status;
}

} // namespace

LogFilesAllowed LogFilesFor(const QString &firstArgument)
{
    // Erasing the settings must not re-create the folders being erased; "/erasefull" erases nothing but still
    // keeps the portable folders free of logs.
    if (firstArgument == u"/eraseintel")
        return LogFilesAllowed::None;
    if (firstArgument == u"/erase" || firstArgument == u"/erasefull")
        return LogFilesAllowed::NoneWhenPortable;
    return LogFilesAllowed::All;
}

TShutdownApplication::TShutdownApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TShutdownApplication::~TShutdownApplication() = default;

bool TShutdownApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_unhandledHandler)
            m_unhandledHandler(receiver, std::current_exception());
        return false;
    }
}

int RunCorvaneShutdown(int argc, char **argv)
{
    // A save over a quota or the file-size limit must fail and be told, never end the program half way.
    platform::IgnoreFileSizeLimitSignal();
    const TControlCommand control = ParseControlCommand(CommandLineArguments(argc, argv));
    if (control.request == ControlRequest::Invalid) {
        const QString program = ProgramName(argc, argv);
        std::fputs((program + u": "_s + control.error + u"\nTry '"_s + program + u" --help' for more information.\n"_s)
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return ExitUsage;
    }
    if (control.request != ControlRequest::None)
        return RunControlCommand(argc, argv, control);

    const StartSwitch start = ParseStartSwitch(FirstArgument(argc, argv));
    SetLogFilesAllowed(LogFilesFor(FirstArgument(argc, argv)));
    switch (start) {
    case StartSwitch::Help:
        Print(UsageText(ProgramName(argc, argv)));
        return 0;
    case StartSwitch::Version:
        Print(VersionText());
        return 0;
    case StartSwitch::Install:
        return OpenInstallPage(argc, argv);
    case StartSwitch::Erase:
        return EraseSettings(argc, argv);
    case StartSwitch::Normal:
    case StartSwitch::Startup:
    case StartSwitch::Restart:
        break;
    }
    return RunNormal(argc, argv, start);
}

} // namespace corvane
