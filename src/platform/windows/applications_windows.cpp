// Windows keeps no desktop entries: the catalog knows no program, and the program list shows executable names.

#include "platform/applications.h"

#include <utility>

namespace corvane::platform {

namespace {

class EmptyApplicationCatalog final : public ApplicationCatalog
{
public:
    void Refresh() override {}
    std::optional<ApplicationInfo> Find(std::u16string_view, std::string_view) const override { return std::nullopt; }
};

} // namespace

std::unique_ptr<ApplicationCatalog> CreateApplicationCatalog()
{
    return std::make_unique<EmptyApplicationCatalog>();
}

std::unique_ptr<ApplicationCatalog> CreateApplicationCatalog(std::vector<std::filesystem::path> dataFolders)
{
    static_cast<void>(std::move(dataFolders));
    return std::make_unique<EmptyApplicationCatalog>();
}

} // namespace corvane::platform
