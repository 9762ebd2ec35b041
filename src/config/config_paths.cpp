#include "config/config_paths.h"

#include "diagnostics/logwriter.h"
#include "platform/environment.h"
#include "support/brix_utils.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr char16_t AdvCheckPlace[] = u"LoadCurrentStartupSettings:AdvCheck";
constexpr char16_t UserDirsFile[] = u"user-dirs.dirs";
// The variable a user-dirs.dirs value may start with; it stands for the home folder.
constexpr char16_t HomeVariable[] = u"$HOME";

struct ShellFolder
{
    const char16_t *shellName;
    const char16_t *userDirsKey;
};

// The shell folders the program asks for, with the user-dirs.dirs keys that name them on this desktop.
constexpr std::array<ShellFolder, 2> ShellFolders = {
    ShellFolder{u"Personal", u"XDG_DOCUMENTS_DIR"},
    ShellFolder{u"Desktop", u"XDG_DESKTOP_DIR"},
};

QString UserDirsKey(const QString &shellName)
{
    for (const ShellFolder &folder : ShellFolders) {
        if (shellName.compare(QString::fromUtf16(folder.shellName), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(folder.userDirsKey);
    }
    return {};
}

// The value user-dirs.dirs gives key; nothing when the file cannot be read or names none.
std::optional<QString> ReadUserDirsValue(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    const std::filesystem::path folder = platform::SystemEnvironment().ApplicationDataFolder();
    if (folder.empty())
        return std::nullopt;
    QFile file(TextFromPath(folder / std::u16string(UserDirsFile)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8);
    return UserDirsValue(decode(file.readAll()), key);
}

// Whether the value starts with the home variable as a whole word ("$HOME" or "$HOME/...").
bool StartsWithHome(const QString &value)
{
    const QString variable = QString::fromUtf16(HomeVariable);
    if (!value.toUpper().startsWith(variable))
        return false;
    return value.size() == variable.size() || value.at(variable.size()) == FolderSeparator;
}

} // namespace

std::optional<QString> UserDirsValue(const QString &text, const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    for (const QString &rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(key))
            continue;
        QString rest = line.mid(key.size()).trimmed();
        if (!rest.startsWith(u'='))
            continue;
        rest = rest.mid(1).trimmed();
        if (!rest.startsWith(u'"'))
            continue;
        QString value;
        bool closed = false;
        for (qsizetype i = 1; i < rest.size(); ++i) {
            const QChar c = rest.at(i);
            if (c == u'"') {
                closed = true;
                break;
            }
            if (c == u'\\' && i + 1 < rest.size())
                ++i;
            value += rest.at(i);
        }
        if (closed)
            found = value;
    }
    return found;
}

void CheckPath(QString &path)
{
    if (!path.isEmpty() && !path.endsWith(FolderSeparator))
        path += FolderSeparator;
}

QString ProgramFolder()
{
    const std::filesystem::path executable = platform::SystemEnvironment().ExecutablePath();
    if (executable.empty())
        return {};
    QString folder = TextFromPath(executable.parent_path());
    CheckPath(folder);
    return folder;
}

void GetCurrentUserDocSettingsPath(QString &path)
{
    const platform::Environment &environment = platform::SystemEnvironment();
    const std::filesystem::path home = environment.HomeFolder();
    if (home.empty()) {
        CommonLogErrorEvent(u"LoadCurrentStartupSettings:GetCurrentUserDocSettingsPath"_s, u"Home folder not found"_s,
                            u"User="_s + QString::fromStdU16String(environment.CurrentUserName()), true, ENOENT);
        return;
    }
    path = TextFromPath(home);
    CheckPath(path);
}

QString AdvCheck(const QString &name)
{
    const std::optional<QString> value = ReadUserDirsValue(UserDirsKey(name));
    if (!value) {
        CommonLogErrorEvent(QString::fromUtf16(AdvCheckPlace), u"Can't get value"_s, u"Item="_s + name, true, ENOENT);
        return {};
    }
    if (!StartsWithHome(*value)) {
        // The desktop's rules make a relative folder invalid; taken as it is, it would land below whatever the
        // working folder happens to be.
        if (!QDir::isAbsolutePath(*value)) {
            CommonLogErrorEvent(QString::fromUtf16(AdvCheckPlace), u"Incorrect path"_s, u"Path="_s + *value, true,
                                ENOENT);
            return {};
        }
        return *value;
    }

    QString home;
    GetCurrentUserDocSettingsPath(home);
    if (home.isEmpty())
        return {};
    // "$HOME" and the separator after it give way to the home folder, which ends in one.
    const QString folder = home + value->mid(std::char_traits<char16_t>::length(HomeVariable) + 1);
    if (!ForceDirectories(folder)) {
        CommonLogErrorEvent(QString::fromUtf16(AdvCheckPlace), u"Incorrect path"_s, u"Path="_s + folder, true,
                            static_cast<std::uint32_t>(errno));
        return {};
    }
    return folder;
}

} // namespace corvane
