#pragma once
// What the main window and its views work with: the engine, the settings and the services of the program, with the
// seams tests use in their place.

#include "ui/tray.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace corvane {

class ConfigurationFolderDialogs;
class TAdvanceWarnings;
class TConfiguration;
class TData;
class TShutdownEngine;
class TShutdownSettings;

namespace platform {
class ApplicationCatalog;
} // namespace platform

/// What the main window works with. The references must outlive the window; the functions are seams that keep
/// the program's own behaviour when left empty.
struct TShutdownManagerContext
{
    TConfiguration &configuration;
    TData &data;
    TShutdownSettings &settings;
    /// The task list, its scheduler and the services under them.
    TShutdownEngine &engine;

    /// Whether the desktop offers a notification area; empty asks Qt.
    TTrayIcon::AvailabilityProbe trayAvailable = {};
    /// Asks a yes-or-no question over the window; empty shows a message box.
    std::function<bool(const QString &question)> askYesNo = {};
    /// Opens an address in the browser; empty uses OpenURLinBrowser.
    std::function<bool(const QString &)> openUrl = {};
    /// Asks whether to perform the named action (1 perform, 3 cancel, else seconds to postpone); empty shows the
    /// confirmation window.
    std::function<std::int32_t(const QString &actionName)> confirm = {};
    /// The dialogs of moving the configuration folder; null uses the window's own.
    ConfigurationFolderDialogs *folderDialogs = nullptr;
    /// Shows the about box; empty shows the program's about box over the window.
    std::function<void()> showAbout = {};
    /// Stops the processor sampler when the window closes; empty uses StopCPUWatch.
    std::function<void()> stopCpuWatch = {};
    /// The screen's pixels per inch for the window heights; 0 asks the primary screen.
    double pixelsPerInch = 0;
    /// The desktop warnings before the list acts, whose buttons speak the window's language; null when none.
    TAdvanceWarnings *warnings = nullptr;
    /// The installed programs, whose names and icons the program list shows; null shows executable names alone.
    platform::ApplicationCatalog *applications = nullptr;
};

} // namespace corvane
