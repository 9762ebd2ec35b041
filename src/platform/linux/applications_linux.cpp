// The installed programs' desktop entries under the XDG data folders, read into an index by executable name.

#include "platform/applications.h"

#include "platform/environment.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/xdg_paths.h"
#include "platform/textfile.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvane::platform {

namespace {

constexpr char ApplicationsSubfolder[] = "applications";
constexpr std::string_view EntrySuffix = ".desktop";
constexpr std::string_view ApplicationType = "Application";
constexpr char DataHomeVariable[] = "XDG_DATA_HOME";
constexpr char DataDirsVariable[] = "XDG_DATA_DIRS";
constexpr char DefaultDataDirs[] = "/usr/local/share:/usr/share";
constexpr char DefaultDataHomeUnderHome[] = ".local/share";
// Desktop entries are a few kilobytes; anything far larger is not one.
constexpr std::size_t MaxEntrySize = 1 << 20;

// A folder the index was read from and when it last changed (nothing when it could not be read): a file added,
// removed or replaced changes its folder's time.
using FolderStamps = std::vector<std::pair<std::filesystem::path, std::optional<std::filesystem::file_time_type>>>;

std::optional<std::filesystem::file_time_type> FolderTime(const std::filesystem::path &folder)
{
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(folder, error);
    if (error)
        return std::nullopt;
    return time;
}

// $XDG_DATA_HOME (else ~/.local/share), then each of $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
std::vector<std::filesystem::path> SystemDataFolders()
{
    std::vector<std::filesystem::path> folders;
    std::filesystem::path home = AbsoluteVariable(DataHomeVariable);
    if (home.empty()) {
        if (const std::filesystem::path userHome = SystemEnvironment().HomeFolder(); !userHome.empty())
            home = userHome / DefaultDataHomeUnderHome;
    }
    if (!home.empty())
        folders.push_back(home);
    const char *dirs = std::getenv(DataDirsVariable);
    std::string_view list = dirs != nullptr && *dirs != '\0' ? dirs : DefaultDataDirs;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::filesystem::path folder(list.substr(0, colon));
        if (folder.is_absolute())
            folders.push_back(folder);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

// The entry files under an applications folder with their desktop file identifiers (the path below the folder,
// "/" replaced by "-"), sorted by identifier; every folder walked is stamped.
std::vector<std::pair<std::string, std::filesystem::path>> EntryFiles(const std::filesystem::path &root,
                                                                      FolderStamps &stamps)
{
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    stamps.emplace_back(root, FolderTime(root));
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(root, std::filesystem::directory_options::skip_permission_denied,
                                                       error);
    for (const std::filesystem::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const std::filesystem::directory_entry &item = *walk;
        std::error_code kindError;
        if (item.is_directory(kindError)) {
            stamps.emplace_back(item.path(), FolderTime(item.path()));
            continue;
        }
        const std::string name = item.path().filename().native();
        if (!name.ends_with(EntrySuffix) || !item.is_regular_file(kindError))
            continue;
        std::string id = item.path().lexically_relative(root).native();
        std::replace(id.begin(), id.end(), '/', '-');
        files.emplace_back(std::move(id), item.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::u16string Utf16(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

class DesktopApplicationCatalog final : public ApplicationCatalog
{
public:
    explicit DesktopApplicationCatalog(std::vector<std::filesystem::path> dataFolders)
        : m_dataFolders(std::move(dataFolders))
    {}

    void Refresh() override
    {
        if (m_read && std::all_of(m_stamps.begin(), m_stamps.end(),
                                  [](const auto &stamp) { return FolderTime(stamp.first) == stamp.second; }))
            return;
        m_read = true;
        m_stamps.clear();
        m_byExecutable.clear();
        // An identifier found in an earlier folder hides every later entry of that identifier, even a hidden or
        // broken one: that is how a user's own entry takes the place of an installed one.
        std::set<std::string, std::less<>> seenIds;
        for (const std::filesystem::path &dataFolder : m_dataFolders) {
            for (const auto &[id, file] : EntryFiles(dataFolder / ApplicationsSubfolder, m_stamps)) {
                if (!seenIds.insert(id).second)
                    continue;
                if (const std::optional<std::string> text = ReadFileBytes(file, MaxEntrySize))
                    Add(linux_backend::ParseDesktopEntry(*text));
            }
        }
    }

    std::optional<ApplicationInfo> Find(std::u16string_view executable, std::string_view locale) const override
    {
        const auto found = m_byExecutable.find(QString::fromStdU16String(std::u16string(executable)).toStdString());
        if (found == m_byExecutable.end())
            return std::nullopt;
        const linux_backend::DesktopEntry &entry = found->second;
        return ApplicationInfo{.name = Utf16(linux_backend::LocalisedDesktopName(entry, locale)),
                               .icon = Utf16(entry.icon)};
    }

private:
    // Indexes an application entry that the menus show under the file its TryExec names, else under its Exec
    // program; the first entry for an executable keeps it. TryExec, when given, names the program itself, where Exec
    // may start it through a shell or another launcher whose processes the entry does not stand for.
    void Add(std::optional<linux_backend::DesktopEntry> entry)
    {
        if (!entry || entry->type != ApplicationType || entry->hidden || entry->noDisplay || entry->name.empty())
            return;
        std::string executable = entry->tryExec.empty() ? linux_backend::DesktopExecProgram(entry->exec)
                                                        : std::filesystem::path(entry->tryExec).filename().native();
        if (!executable.empty())
            m_byExecutable.try_emplace(std::move(executable), std::move(*entry));
    }

    std::vector<std::filesystem::path> m_dataFolders;
    bool m_read = false;
    FolderStamps m_stamps;
    std::map<std::string, linux_backend::DesktopEntry, std::less<>> m_byExecutable;
};

} // namespace

std::unique_ptr<ApplicationCatalog> CreateApplicationCatalog()
{
    return std::make_unique<DesktopApplicationCatalog>(SystemDataFolders());
}

std::unique_ptr<ApplicationCatalog> CreateApplicationCatalog(std::vector<std::filesystem::path> dataFolders)
{
    return std::make_unique<DesktopApplicationCatalog>(std::move(dataFolders));
}

} // namespace corvane::platform
