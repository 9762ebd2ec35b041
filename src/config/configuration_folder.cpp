#include "config/configuration_folder.h"

#include "config/config_paths.h"
#include "config/family_messaging.h"
#include "diagnostics/exception_recorder.h"
#include "diagnostics/logwriter.h"
#include "platform/family_bus.h"
#include "platform/registry_store.h"
#include "support/registry_wrapper.h"
#include "support/brix_utils.h"
#include "support/files.h"

#include <QDir>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr char16_t Place[] = u"GetConfigurationFolder";
constexpr char16_t PortableTestFile[] = u"portable.test";
constexpr char16_t DefaultFolderName[] = u"Corvane files/";
constexpr char16_t ApplicationDataFolderName[] = u"Ostrelware/Corvane files/";
constexpr char16_t LogFolderName[] = u"Log/";
constexpr char16_t NoLogsMarker[] = u"no-logs.txt";
constexpr char16_t SaveDirValue[] = u"SaveDir";
constexpr char16_t ThemeValue[] = u"Theme";
constexpr char16_t DarkDesktopSkin[] = u"Default";
constexpr char16_t DocumentsShellFolder[] = u"Personal";
constexpr char16_t TaskbarCreatedMessageName[] = u"TaskbarCreated";
constexpr std::uint32_t WhiteColour = 0xFFFFFF;

// The English rows of the message table, for when no translation answers.
constexpr char16_t IncorrectPathText[] = u"Please specify the correct path";
constexpr char16_t CopySettingsQuestionText[] = u"Do you want to copy all files with these settings?";
// Every file of a folder, as the copy reads its sources.
constexpr char16_t AllFilesPattern[] = u"*.*";

QString Text(const char16_t *text)
{
    return QString::fromUtf16(text);
}

bool DirectoryExists(const QString &path)
{
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_directory(PathFromText(path), error);
}

// The same folder: the same text, or two names of one folder (another letter case on a file system that ignores
// it, a link). On a file system that tells letter cases apart, "Settings/" and "settings/" are two folders.
bool IsSameFolder(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(PathFromText(a), PathFromText(b), error) && !error;
}

} // namespace

ConfigurationServices SystemConfigurationServices()
{
    return ConfigurationServices{ProgramFolder(), platform::DefaultRegistryStoreFile(), nullptr};
}

TConfiguration::TConfiguration(ConfigurationServices services) : m_services(std::move(services))
{
    CheckPath(m_services.programFolder);
}

TConfiguration::~TConfiguration() = default;

void TConfiguration::SetErrorLogFileReceiver(std::function<void(const QString &)> receiver)
{
    m_errorLogFileReceiver = std::move(receiver);
    if (m_errorLogFileReceiver && !m_errorLogFile.isEmpty())
        m_errorLogFileReceiver(m_errorLogFile);
}

void TConfiguration::CommonInit()
{
    LoadCommonSettings();
    // Process privileges and COM have no counterpart here: the power service decides for itself whom it obeys.
    m_monitorCommandMessage = platform::RegisterMessageName(MonitorCommandMessageName);
    m_taskbarCreatedMessage = platform::RegisterMessageName(TaskbarCreatedMessageName);
    if (m_dataModuleFactory)
        m_dataModuleFactory();
}

void TConfiguration::LoadCommonSettings()
{
    TBrixRegistry registry(m_services.registryStoreFile);
    ReadCommonSettings(registry, m_common, m_workAreaProbe ? m_workAreaProbe() : false);
}

bool TConfiguration::SaveCommonSettings()
{
    TBrixRegistry registry(m_services.registryStoreFile);
    return WriteCommonSettings(registry, m_common, m_configFolder);
}

void TConfiguration::GetConfigurationFolder(const QString &marker)
{
    m_configFolder.clear();
    if (!marker.isEmpty())
        ChoosePortableFolder(marker);
    if (m_configFolder.isEmpty())
        ChooseSharedFolder();
    if (!DirectoryExists(m_configFolder))
        ChooseDefaultFolder();
    if (!DirectoryExists(m_configFolder)) {
        const auto lastError = static_cast<std::uint32_t>(errno);
        CommonLogErrorEvent(Text(Place), u"ConfigurationFolder not exists"_s, QString(), true, lastError);
    }

    ApplyLogFolder();
    if (m_errorLogFileReceiver)
        m_errorLogFileReceiver(m_errorLogFile);

    m_darkBackground = m_windowColourProbe && m_windowColourProbe() != WhiteColour;
    if (m_darkBackground)
        CommonLogRunEvent(Text(Place), u"Black Background found"_s);
    ChooseDefaultSkin();
}

void TConfiguration::ChoosePortableFolder(const QString &marker)
{
    m_portableMode = false;
    const QString folder = m_services.programFolder;
    if (folder.isEmpty()) {
        m_portableAllowed = false;
        return;
    }
    m_portableAllowed = CheckAllowCreateFile(folder + Text(PortableTestFile));
    if (m_portableAllowed && FileExistsWow64(folder + marker) && CheckAllowCreateFile(folder + marker)) {
        m_portableMode = true;
        m_configFolder = folder;
    }
}

void TConfiguration::ChooseSharedFolder()
{
    TBrixRegistry registry(m_services.registryStoreFile);
    if (!CommonOpenRegistryKey(registry, true, Text(SharedRegistryKey), false, false, true))
        return;
    if (registry.ValueExists(Text(SaveDirValue))) {
        QString folder = registry.ReadString(Text(SaveDirValue));
        // A value written by hand may lack the final separator; every path below is built on it.
        CheckPath(folder);
        // A relative value names no folder of its own (it would follow the working folder): it counts as absent.
        if (!QDir::isAbsolutePath(folder) || !ForceDirectories(folder))
            folder.clear();
        m_configFolder = folder;
    }
    registry.CloseKey();
}

void TConfiguration::ChooseDefaultFolder()
{
    QString documents = Tnt_ShGetFolderPath(CSIDL_PERSONAL);
    CheckPath(documents);
    m_configFolder = documents + Text(DefaultFolderName);
    CommonLogRunEvent(Text(Place), u"Folder 1="_s + m_configFolder);
    if (!documents.isEmpty() && ForceDirectories(m_configFolder))
        return;

    documents = AdvCheck(Text(DocumentsShellFolder));
    CheckPath(documents);
    m_configFolder = documents + Text(DefaultFolderName);
    CommonLogRunEvent(Text(Place), u"Folder 2="_s + m_configFolder);
    if (!documents.isEmpty() && ForceDirectories(m_configFolder))
        return;

    QString applicationData = Tnt_ShGetFolderPath(CSIDL_APPDATA);
    CheckPath(applicationData);
    m_configFolder = applicationData + Text(ApplicationDataFolderName);
    CommonLogRunEvent(Text(Place), u"Folder 3="_s + m_configFolder);
    // Without any base folder the name is relative: it must not land in whatever the working folder is, so there is
    // no configuration folder at all (nothing is saved, and log lines wait).
    if (applicationData.isEmpty())
        m_configFolder.clear();
    else
        ForceDirectories(m_configFolder);
}

void TConfiguration::ApplyLogFolder()
{
    m_logFolder = m_configFolder.isEmpty() ? QString() : m_configFolder + Text(LogFolderName);
    m_logsEnabled = !m_logFolder.isEmpty() && !FileExistsWow64(m_logFolder + Text(NoLogsMarker));
    m_errorLogFile = m_logFolder.isEmpty() ? QString() : ErrorLogFileName(m_logFolder);
    SetLogFolder(m_logFolder);
    SetWriteLogs(m_logsEnabled);
    SetLogPortableMode(m_portableMode);
}

void TConfiguration::ChooseDefaultSkin()
{
    TBrixRegistry registry(m_services.registryStoreFile);
    if (CommonOpenRegistryKey(registry, true, Text(SharedRegistryKey), false, false, true) &&
        registry.ValueExists(Text(ThemeValue))) {
        m_defaultSkin = registry.ReadString(Text(ThemeValue));
    } else if (m_darkBackground) {
        m_defaultSkin = Text(DarkDesktopSkin);
    }
    registry.CloseKey();
}

QString TConfiguration::MessageText(int row, const char16_t *fallback) const
{
    QString text = m_messageSource ? m_messageSource(row) : QString();
    return text.isEmpty() ? Text(fallback) : text;
}

bool TConfiguration::ChangeConfigurationFolderForLite(ConfigurationFolderDialogs &dialogs)
{
    QString folder = dialogs.SelectFolder(m_configFolder);
    if (folder.isEmpty())
        return false;
    CheckPath(folder);
    if (IsSameFolder(folder, m_configFolder))
        return false;
    if (!ForceDirectories(folder)) {
        dialogs.ShowError(MessageText(IncorrectPathMessage, IncorrectPathText));
        return false;
    }
    if (dialogs.AskYesNo(MessageText(CopySettingsQuestionMessage, CopySettingsQuestionText)) &&
        !CopyFiles(m_configFolder + Text(AllFilesPattern), folder, false, false)) {
        dialogs.ShowError(MessageText(IncorrectPathMessage, IncorrectPathText));
        return false;
    }
    m_configFolder = folder;
    SaveCommonSettings();
    NotifyFolderMoved();
    return true;
}

void TConfiguration::NotifyFolderMoved()
{
    const std::uint32_t message = platform::RegisterMessageName(MonitorCommandMessageName);
    SendMessageToMonitor(Bus(), message, MonitorCommandFolderChanged, 0, 0);
    // The family's other tools listen on the bus instead of a window of their own.
    Bus().Broadcast({std::u16string(MonitorCommandMessageName), MonitorCommandFolderChanged, 0});
}

void TConfiguration::ConfigurationFolderMoved()
{
    GetConfigurationFolder(QString());
    LoadCommonSettings();
}

bool TConfiguration::HandleFamilyNotification(const platform::FamilyNotification &notification)
{
    if (notification.message != MonitorCommandMessageName || notification.param1 != MonitorCommandFolderChanged)
        return false;
    ConfigurationFolderMoved();
    return true;
}

platform::FamilyBus &TConfiguration::Bus()
{
    if (m_services.familyBus != nullptr)
        return *m_services.familyBus;
    if (!m_ownBus)
        m_ownBus = platform::CreateFamilyBus();
    return *m_ownBus;
}

TConfiguration &ProcessConfiguration()
{
    // Never destroyed: its bus connection must not be torn down after the application object is gone.
    static TConfiguration *const configuration = new TConfiguration(SystemConfigurationServices());
    return *configuration;
}

} // namespace corvane
