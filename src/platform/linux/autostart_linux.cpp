/*
 * Writes and removes autostart entries as Desktop Entry files in one folder, each file named from
 * the entry's name by DesktopEntryFileName. Write first builds the Exec value and returns EILSEQ
 * when it cannot, then creates the folder and replaces the file through ReplaceFileContent. Remove
 * and Location derive the same file name, so they find what Write wrote. DefaultAutostartFolder is
 * the autostart folder under the environment's application-data folder, and an empty folder makes
 * Write and Remove return ENOENT.
 */
#include "platform/autostart.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/linux/desktop_entry.h"

#include <QString>

#include <cerrno>
#include <system_error>

namespace corvane::platform {

namespace {

constexpr char AutostartSubfolder[] = "autostart";
constexpr char IconName[] = "corvane-shutdown";

class DesktopAutostartEntries final : public AutostartEntries
{
public:
    explicit DesktopAutostartEntries(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    int Write(const std::u16string &name, const AutostartCommand &command) override
    {
        const std::optional<std::string> exec = linux_backend::DesktopExecValue(command);
        if (!exec)
            return EILSEQ;
        // Checked after the Exec value, so a command whose program is not UTF-8 reports EILSEQ
        // even when there is no folder.
        if (m_folder.empty())
            return ENOENT;
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        if (error)
            return error.value();
        // The name is escaped here, while the Exec value already comes escaped from
        // DesktopExecValue.
        const std::string text = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=" +
                                 linux_backend::EscapeDesktopString(QString::fromStdU16String(name).toStdString()) +
                                 "\n"
                                 "Exec=" +
                                 *exec +
                                 "\n"
                                 "Icon=" +
                                 IconName +
                                 "\n"
                                 "Terminal=false\n"
                                 "X-GNOME-Autostart-enabled=true\n";
        return ReplaceFileContent(File(name), text);
    }

    int Remove(const std::u16string &name) override
    {
        if (m_folder.empty())
            return ENOENT;
        std::error_code error;
        // remove returns false without an error when the file did not exist, which is reported as
        // ENOENT.
        if (std::filesystem::remove(File(name), error))
            return 0;
        return error ? error.value() : ENOENT;
    }

    std::u16string Location(const std::u16string &name) const override
    {
        // fromStdString reads the path's native bytes as UTF-8.
        return QString::fromStdString(File(name).native()).toStdU16String();
    }

private:
    std::filesystem::path File(const std::u16string &name) const
    {
        return m_folder / linux_backend::DesktopEntryFileName(name);
    }

    std::filesystem::path m_folder;
};

} // namespace

std::unique_ptr<AutostartEntries> OpenAutostartEntries(const std::filesystem::path &folder)
{
    return std::make_unique<DesktopAutostartEntries>(folder);
}

std::filesystem::path DefaultAutostartFolder()
{
    // Empty when the environment gives no application-data folder; entries opened on it then
    // return ENOENT.
    const std::filesystem::path config = SystemEnvironment().ApplicationDataFolder();
    return config.empty() ? std::filesystem::path() : config / AutostartSubfolder;
}

} // namespace corvane::platform
