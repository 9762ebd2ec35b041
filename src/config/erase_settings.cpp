#include "config/erase_settings.h"

#include "config/config_paths.h"
#include "config/configuration_folder.h"
#include "diagnostics/logwriter.h"
#include "support/brix_utils.h"

#include <array>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr char16_t Place[] = u"EraseFolders\\EraseFolder";
// The removal's error number is logged with this many hexadecimal digits.
constexpr int ErrorDigits = 6;
constexpr int HexBase = 16;

QString PlaceText()
{
    return QString::fromUtf16(Place);
}

// The path without trailing separators: with one, the system would resolve a symbolic link at the end.
fs::path WithoutTrailingSeparators(QString path)
{
    while (path.endsWith(FolderSeparator))
        path.chop(1);
    return PathFromText(path);
}

// A folder, or a symbolic link to one (which is erased by removing the link).
bool IsFolderEntry(const fs::path &path)
{
    if (path.empty())
        return false;
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (fs::is_directory(own))
        return true;
    return fs::is_symlink(own) && fs::is_directory(fs::status(path, error));
}

std::uint32_t ErrorNumber(const std::error_code &error)
{
    return static_cast<std::uint32_t>(error.value());
}

// Removes what can be removed below and at path, never following a link, and logs every entry that stays.
void RemoveRemaining(const fs::path &path)
{
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) {
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            RemoveRemaining(it->path());
        if (error) {
            CommonLogErrorEvent(PlaceText(), u"Can't read folder"_s, u"Path="_s + TextFromPath(path), true,
                                ErrorNumber(error));
        }
    }
    error.clear();
    if (!fs::remove(path, error) && error) {
        CommonLogErrorEvent(PlaceText(), u"Can't delete"_s, u"Path="_s + TextFromPath(path), true, ErrorNumber(error));
    }
}

} // namespace

void ErasePortableSettings(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return;
    QString folder = programFolder;
    CheckPath(folder);
    // Only a copy that ran in portable mode has folders of its own here, and it recognises that mode by the settings
    // file. Without it, folders of these names belong to someone else (a "Log" of the user's own beside a program
    // placed in ~/bin) and are never touched.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(PathFromText(folder + QString::fromUtf16(SettingsFileMarker)), error)))
        return;
    for (const char16_t *name : {PortableSettingsFolder, PortableLogFolder}) {
        const QString path = folder + QString::fromUtf16(name);
        if (IsFolderEntry(WithoutTrailingSeparators(path)))
            EraseFolder(path);
    }
}

void EraseFolder(const QString &path)
{
    try {
        const fs::path target = WithoutTrailingSeparators(path);
        if (!IsFolderEntry(target)) {
            CommonLogErrorEvent(PlaceText(), u"Path not exists"_s, u"Path="_s + path, true, ENOENT);
            return;
        }
        CommonLogRunEvent(PlaceText(), u"Folder="_s + path);

        std::error_code error;
        fs::remove_all(target, error);
        if (error) {
            CommonLogErrorEvent(PlaceText(),
                                u"SHFileOperation fail: "_s +
                                    QString::number(error.value(), HexBase).toUpper().rightJustified(ErrorDigits, u'0'),
                                u"Path="_s + path, true, ErrorNumber(error));
        }
        // Files in use go with the rest here; what stays is refused by the file system, so it is reported.
        error.clear();
        if (fs::exists(fs::symlink_status(target, error)))
            RemoveRemaining(target);
    } catch (const std::exception &) {
        // Erasing goes on with the next folder whatever happened to this one.
    }
}

} // namespace corvane
