/*
 * Answers the platform questions for Linux: user and program folders, the executable's path,
 * account names and ids, opening an address, and probing, watching and killing processes by pid.
 * The home folder comes from an absolute HOME, or else from the effective user's password entry.
 * The config folder comes from an absolute XDG_CONFIG_HOME, or else home/.config. The documents
 * folder is read from user-dirs.dirs in that config folder, or else is home/Documents.
 * LinuxEnvironment keeps no state, so each call reads the environment again, and SystemEnvironment
 * hands out one shared instance.
 */
#include "platform/environment.h"
#include "platform/linux/xdg_paths.h"

#include "platform/launch.h"

#include <QString>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR";
constexpr std::string_view kHomeVariable = "$HOME";
constexpr char kUserDirsFile[] = "user-dirs.dirs";
constexpr char kDefaultDocuments[] = "Documents";
constexpr char kDefaultConfig[] = ".config";
constexpr char kCommonProgramsSubfolder[] = "lib";
constexpr char kLanguageFolderName[] = "Language";
constexpr char kAddressOpener[] = "xdg-open";
// Where an install puts the language files, relative to its prefix (the executable's folder is <prefix>/bin);
// cmake/Packaging.cmake installs them there.
constexpr char kInstalledLanguageFolder[] = "share/corvane-shutdown/lang";
// Buffer size used when sysconf gives no hint.
constexpr long kFallbackPasswdBufferSize = 4096;
// Doubling stops here: starting from 4096 the buffer goes 8192, 16384 … 1048576, and an ERANGE at
// that size ends as nothing.
constexpr std::size_t kMaxPasswdBufferSize = 1 << 20;

/// Calls lookup(entry, buffer, size, result) with a growing buffer until the buffer is large enough.
template <typename Lookup> std::optional<passwd> LookUpAccount(std::vector<char> &buffer, Lookup lookup)
{
    // sysconf answers -1 when the system sets no limit, so any value that is not positive falls
    // back to 4096.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : kFallbackPasswdBufferSize);
    for (;;) {
        // A fresh entry on each try, so nothing from a failed attempt is kept.
        passwd entry{};
        passwd *result = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < kMaxPasswdBufferSize) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || result == nullptr)
            return std::nullopt;
        // The returned entry's strings point into buffer, which is why the caller owns the buffer
        // and must keep it alive while reading them.
        return entry;
    }
}

// Looks up the effective user's entry and copies out its home folder (wantHome) or its login name;
// empty when the lookup fails or the field is null.
std::string OwnAccountField(bool wantHome)
{
    std::vector<char> buffer;
    const uid_t uid = geteuid();
    const auto entry = LookUpAccount(
        buffer, [uid](passwd *e, char *b, std::size_t n, passwd **r) { return getpwuid_r(uid, e, b, n, r); });
    if (!entry)
        return {};
    const char *field = wantHome ? entry->pw_dir : entry->pw_name;
    return field != nullptr ? std::string(field) : std::string();
}

// Strips trailing separators: "/home/u/Docs/" has no filename, so it becomes "/home/u/Docs"; "/"
// has no relative path and is kept as is.
std::filesystem::path WithoutTrailingSeparators(std::filesystem::path path)
{
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

/// Reads one folder of user-dirs.dirs; nothing when the file cannot be read.
std::optional<std::filesystem::path> ReadUserDir(const std::filesystem::path &file, std::string_view key,
                                                 const std::filesystem::path &home)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return UserDirFromText(text, key, home);
}

/// kill(2) reads 0 and negative numbers as process groups or as every process: such numbers never get there.
std::optional<pid_t> SignallablePid(std::int64_t pid)
{
    // The upper bound stops a 64-bit number from wrapping when narrowed, since 4294967295 would
    // become -1 as a 32-bit pid_t.
    if (pid < 1 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

class LinuxEnvironment final : public Environment
{
public:
    // An empty or relative HOME counts as unset; the result is empty when the password lookup also
    // fails.
    std::filesystem::path HomeFolder() const override
    {
        if (auto home = AbsoluteVariable("HOME"); !home.empty())
            return home;
        return std::filesystem::path(OwnAccountField(true));
    }

    // A valid line in user-dirs.dirs wins; an unreadable file or a file with no usable line falls
    // back to home/Documents.
    std::filesystem::path DocumentsFolder() const override
    {
        const std::filesystem::path home = HomeFolder();
        const std::filesystem::path config = ApplicationDataFolder();
        if (!config.empty()) {
            if (auto named = ReadUserDir(config / kUserDirsFile, kDocumentsKey, home))
                return *named;
        }
        // With no home, the answer is empty rather than the relative path "Documents".
        return home.empty() ? std::filesystem::path() : home / kDefaultDocuments;
    }

    std::filesystem::path ApplicationDataFolder() const override
    {
        if (auto config = AbsoluteVariable("XDG_CONFIG_HOME"); !config.empty())
            return config;
        const std::filesystem::path home = HomeFolder();
        return home.empty() ? std::filesystem::path() : home / kDefaultConfig;
    }

    // The install prefix is fixed when the program is built, not read at run time.
    std::filesystem::path ProgramsFolder() const override { return std::filesystem::path(CORVANE_INSTALL_PREFIX); }

    std::filesystem::path CommonProgramsFolder() const override
    {
        return std::filesystem::path(CORVANE_INSTALL_PREFIX) / kCommonProgramsSubfolder;
    }

    std::filesystem::path ExecutablePath() const override
    {
        std::error_code error;
        // /proc/self/exe links to the running program's file; any error gives an empty path.
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : path;
    }

    std::u16string CurrentUserName() const override
    {
        // Account names are bytes in the local 8-bit encoding, converted to UTF-16 here.
        return QString::fromLocal8Bit(OwnAccountField(false)).toStdU16String();
    }

    std::optional<std::uint32_t> AccountId(const std::u16string &name) const override
    {
        const QByteArray encoded = QString::fromStdU16String(name).toLocal8Bit();
        // getpwnam_r takes a C string, so an embedded NUL would cut the name short and look up a
        // different account; such names and empty ones get nothing.
        if (encoded.isEmpty() || encoded.contains('\0'))
            return std::nullopt;
        std::vector<char> buffer;
        const auto entry = LookUpAccount(buffer, [&encoded](passwd *e, char *b, std::size_t n, passwd **r) {
            return getpwnam_r(encoded.constData(), e, b, n, r);
        });
        if (!entry)
            return std::nullopt;
        return static_cast<std::uint32_t>(entry->pw_uid);
    }

    bool OpenAddress(const std::u16string &address) override
    {
        // The desktop's own opener picks the handler for the address's scheme, as Qt's desktop services do on X11
        // and Wayland; it is started directly, so no shell ever reads the address.
        const QUrl url(QString::fromStdU16String(address), QUrl::TolerantMode);
        // An address that does not parse, or is empty, returns false without starting anything.
        if (!url.isValid() || url.isEmpty())
            return false;
        // The percent-encoded form is passed as a single argument.
        return StartDetachedProgram(kAddressOpener, {QString::fromLatin1(url.toEncoded()).toStdU16String()});
    }

    ProcessAccessResult OpenProcess(std::int64_t pid) override
    {
        const auto target = SignallablePid(pid);
        if (!target)
            return {ProcessAccess::NotFound, static_cast<std::uint32_t>(ESRCH)};
        // Signal 0 sends nothing and only checks that the process exists and may be signalled.
        if (kill(*target, 0) == 0)
            return {ProcessAccess::Granted, 0};
        // errno is copied at once, before anything else can change it.
        const int error = errno;
        switch (error) {
        case EPERM:
            return {ProcessAccess::Denied, static_cast<std::uint32_t>(error)};
        case ESRCH:
            return {ProcessAccess::NotFound, static_cast<std::uint32_t>(error)};
        default:
            return {ProcessAccess::Failed, static_cast<std::uint32_t>(error)};
        }
    }

    // True only when /proc shows the process as a zombie ('Z') or dead ('X'); an unreadable stat
    // file gives false.
    bool ProcessHasEnded(std::int64_t pid) override
    {
        const auto target = SignallablePid(pid);
        if (!target)
            return false;
        std::ifstream in("/proc/" + std::to_string(*target) + "/stat");
        std::string stat;
        if (!in || !std::getline(in, stat))
            return false;
        // The command name in brackets may hold anything, so the state is read after its last bracket.
        const auto bracket = stat.rfind(')');
        // A stat line reads "pid (comm) S …", so the state sits two bytes past the last ')'. In
        // "12 (a) b) Z 1" the last ')' is followed by " Z".
        if (bracket == std::string::npos || bracket + 2 >= stat.size())
            return false;
        const char state = stat[bracket + 2];
        return state == 'Z' || state == 'X';
    }

    SystemCallResult TerminateProcess(std::int64_t pid, int exitCode) override
    {
        const auto target = SignallablePid(pid);
        if (!target)
            return {false, static_cast<std::uint32_t>(ESRCH)};
        // For its own pid the process leaves at once through _Exit, which skips atexit handlers
        // and stream flushing; the call does not return.
        if (*target == getpid()) {
            // Only the low 8 bits of the status reach the parent: 259 arrives as 3.
            std::_Exit(exitCode);
        }
        // SIGKILL cannot be caught or ignored; success only means the signal was sent.
        if (kill(*target, SIGKILL) == 0)
            return {true, 0};
        return {false, static_cast<std::uint32_t>(errno)};
    }

    std::int64_t CurrentProcessId() const override { return getpid(); }
};

} // namespace

// A single function-local static, built on first use; every caller shares it.
Environment &SystemEnvironment()
{
    static LinuxEnvironment environment;
    return environment;
}

// For /opt/x/bin/prog it tries /opt/x/bin/Language, then /opt/x/share/corvane-shutdown/lang, and
// otherwise returns the first path even though it does not exist. An empty executable path gives
// an empty result.
std::filesystem::path LanguageFolderFor(const std::filesystem::path &executable)
{
    if (executable.empty())
        return {};
    const std::filesystem::path programFolder = executable.parent_path();
    std::filesystem::path beside = programFolder / kLanguageFolderName;
    std::error_code error;
    // A build tree and a portable copy keep the files beside the program, and win over an installed copy.
    if (std::filesystem::is_directory(beside, error))
        return beside;
    std::filesystem::path installed = programFolder.parent_path() / kInstalledLanguageFolder;
    if (std::filesystem::is_directory(installed, error))
        return installed;
    return beside;
}

std::filesystem::path ProgramLanguageFolder()
{
    return LanguageFolderFor(SystemEnvironment().ExecutablePath());
}

std::filesystem::path AbsoluteVariable(const char *name)
{
    const char *value = std::getenv(name);
    // An empty value is treated like an unset one.
    if (value == nullptr || *value == '\0')
        return {};
    std::filesystem::path path(value);
    // The XDG rules make a relative value invalid, as if it were not set.
    return path.is_absolute() ? path : std::filesystem::path();
}

// Scans every line and keeps the last valid match, so a later line for the same key overrides an
// earlier one. Lines that do not fit KEY="$HOME/…" or KEY="/…" are skipped. With home /home/u,
// XDG_DOCUMENTS_DIR="$HOME/Docs" gives /home/u/Docs, and a bare "$HOME" gives /home/u.
std::optional<std::filesystem::path> UserDirFromText(std::string_view text, std::string_view key,
                                                     const std::filesystem::path &home)
{
    std::optional<std::filesystem::path> found;
    const auto skipBlanks = [](std::string_view &line) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view rest = text.substr(0, end);
        // A last line without a newline is still read.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        skipBlanks(rest);
        if (!rest.starts_with(key))
            continue;
        rest.remove_prefix(key.size());
        skipBlanks(rest);
        if (!rest.starts_with('='))
            continue;
        rest.remove_prefix(1);
        skipBlanks(rest);
        if (!rest.starts_with('"'))
            continue;
        rest.remove_prefix(1);
        bool underHome = false;
        if (rest.starts_with(kHomeVariable)) {
            rest.remove_prefix(kHomeVariable.size());
            // Only "$HOME" followed by '/' or the closing quote counts, so "$HOMEX" is skipped.
            if (!rest.starts_with('/') && !rest.starts_with('"'))
                continue;
            underHome = true;
        } else if (!rest.starts_with('/')) {
            continue;
        }
        std::string value;
        while (!rest.empty() && rest.front() != '"') {
            // A backslash keeps the next character literally, quotes included; a lone backslash
            // before the end is kept as it is.
            if (rest.front() == '\\' && rest.size() > 1)
                rest.remove_prefix(1);
            value += rest.front();
            rest.remove_prefix(1);
        }
        if (rest.empty())
            continue; // no closing quote
        // relative_path drops the leading '/', because joining home with an absolute path would
        // discard home.
        if (!underHome)
            found = WithoutTrailingSeparators(std::filesystem::path(value));
        else if (!home.empty())
            found = WithoutTrailingSeparators(home / std::filesystem::path(value).relative_path());
    }
    return found;
}

} // namespace corvane::platform
