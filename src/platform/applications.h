#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

/// How the desktop presents an installed program.
struct ApplicationInfo
{
    /// The program's name as the desktop's menus show it.
    std::u16string name;
    /// The icon: a name in the icon theme, or the absolute path of an image file; empty when it has none.
    std::u16string icon;
};

/// The installed programs the desktop knows, by the file name of their executable.
class ApplicationCatalog
{
public:
    ApplicationCatalog() = default;
    ApplicationCatalog(const ApplicationCatalog &) = delete;
    ApplicationCatalog &operator=(const ApplicationCatalog &) = delete;
    virtual ~ApplicationCatalog() = default;

    /// Brings the catalog up to date; it reads the programs' entries again only when their folders changed since the
    /// last call.
    virtual void Refresh() = 0;
    /// The program whose executable has this file name (matched exactly), named in `locale` ("de_DE", "pt_BR") where
    /// its entry has a name for it; nothing when no program the menus show runs that executable.
    virtual std::optional<ApplicationInfo> Find(std::u16string_view executable, std::string_view locale) const = 0;
};

/// The catalog of the programs installed for this user and for all users (empty until the first Refresh).
std::unique_ptr<ApplicationCatalog> CreateApplicationCatalog();

/// A catalog of the programs under these data folders, the first one taking precedence (for tests).
std::unique_ptr<ApplicationCatalog> CreateApplicationCatalog(std::vector<std::filesystem::path> dataFolders);

} // namespace corvane::platform
