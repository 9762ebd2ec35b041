#pragma once
// The main window over private pieces: a configuration, program and settings folder of its own, a /proc tree the
// test fills, installed programs' desktop entries of its own, the program's log in a private folder, logind on a
// private system bus when a test asks for it, and seams that answer the confirmation window, the browser and the about
// box.

#include "config/configuration_folder.h"
#include "engine/power_operations.h"
#include "engine/shutdown_engine.h"
#include "engine/shutdown_settings.h"
#include "platform/applications.h"
#include "platform/autostart.h"
#include "platform/idle.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "helpers/utils_test_support.h"
#include "helpers/dbus_mock.h"
#include "helpers/fake_clock.h"
#include "helpers/family_bus_double.h"
#include "ui/shared_resources.h"
#include "ui/shutdown_manager.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace corvane::test {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Starts logind on a private system bus; call before CreateWindow. Null when it could not be started.
    DBusMock *StartLogind(const QVariantMap &parameters);
    /// A running program in the /proc tree the window lists.
    void AddProcess(int pid, const QString &executableName);
    /// An installed program's desktop entry (the file's text) in the data folder the window's catalog reads.
    void AddDesktopEntry(const QString &fileName, const QByteArray &text);
    /// Makes the process list unreadable (no /proc at all).
    void BreakProcessList();
    /// Writes a language file into the program's "Language" folder (UTF-16LE, "\n" as CR LF).
    void WriteLanguageFile(const QString &name, const QString &text) const;
    /// Writes the settings file as text.
    void WriteSettingsFile(const QString &text) const;
    /// Creates the configuration, data module, settings and window, and runs ShowShutdownManager.
    Tshutdown_manager &CreateWindow(const QString &firstArgument = QString());
    /// Ends the run as the program's end does: the window goes, then everything behind it. The folders, the log and
    /// the registry file stay, so the next CreateWindow is the next start.
    void EndRun();

    /// The window made by CreateWindow.
    Tshutdown_manager &Window() { return *m_window; }
    /// The settings behind the window.
    TShutdownSettings &Settings() { return *m_settings; }
    /// The configuration behind the window.
    TConfiguration &Configuration() { return *m_configuration; }
    /// The data module behind the window.
    TData &Data() { return *m_data; }
    /// The engine behind the window, whose list the command line and the bus change too.
    TShutdownEngine &Engine() { return *m_engine; }

    /// Chooses an entry of the window's action list as the user does.
    void ChooseAction(int kind);
    /// Clicks a widget with the left mouse button.
    static void Click(QWidget *widget);
    /// Raises the floating panel over the action button of a kind and presses one of its buttons.
    void PressPanelButton(int actionKind, bool rightNow);
    /// Types text into a field, replacing what it holds, and leaves it.
    static void TypeInto(QWidget *field, const QString &text);
    /// The condition text of each task row, top to bottom.
    QStringList ConditionTexts() const;
    /// The action caption of each task row, top to bottom.
    QStringList ActionCaptions() const;
    /// The program list's names, top to bottom, with a "+" before each ticked one.
    QStringList ProgramList() const;
    /// Ticks or unticks a program by its executable name as a click on its check box does.
    void TickProgram(const QString &name, bool ticked = true);
    /// The settings file's lines.
    QStringList SettingsFileLines() const;
    /// The folder of the settings file.
    QString SettingsFolder() const { return m_root + u"config/Shutdown configuration/"; }

    QString m_root;
    QString m_programFolder;
    FakeClock m_clock;
    std::atomic<std::int32_t> m_cpuUsage{0};
    RecordingFamilyBus m_bus;
    std::unique_ptr<LogCapture> m_log;
    bool m_trayAvailable = true;
    double m_pixelsPerInch = 96;
    /// Answers of the confirmation window, in order; ConfirmCancel once they run out.
    std::deque<std::int32_t> m_confirmAnswers;
    /// Shows the real confirmation window instead of answering from m_confirmAnswers.
    bool m_showConfirmationWindow = false;
    /// The action names the confirmation window was asked about.
    QStringList m_confirmQuestions;
    /// The yes-or-no questions asked over the window, and the answer every one gets.
    QStringList m_yesNoQuestions;
    bool m_yesNoAnswer = true;
    QStringList m_openedAddresses;
    int m_aboutShown = 0;
    int m_cpuWatchStops = 0;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateBus> m_systemBus;
    std::unique_ptr<TConfiguration> m_configuration;
    std::unique_ptr<TData> m_data;
    std::unique_ptr<platform::AutostartEntries> m_autostart;
    std::unique_ptr<TShutdownSettings> m_settings;
    std::unique_ptr<platform::PowerService> m_powerService;
    std::unique_ptr<PowerOperations> m_power;
    std::unique_ptr<platform::IdleTimeSource> m_idle;
    std::unique_ptr<platform::ProcessLister> m_processes;
    std::unique_ptr<platform::ApplicationCatalog> m_applications;
    std::unique_ptr<TShutdownEngine> m_engine;
    std::unique_ptr<Tshutdown_manager> m_window;
    bool m_procBroken = false;
};

} // namespace corvane::test
