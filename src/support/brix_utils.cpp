/*
 * Support routines on Qt strings: folder, account and version lookups through the platform
 * environment, a process terminator that rechecks the process state between steps, and text
 * helpers with positions counted from 1 and lengths in 16-bit units. Folder and version lookups
 * give empty text on any failure. The system-function stubs give fixed neutral answers. The two
 * ProcessTerminate overloads differ only in where the environment and the process lister come
 * from.
 */
#include "support/brix_utils.h"

#include "diagnostics/logwriter.h"
#include "platform/environment.h"
#include "platform/processes.h"

#include <QLocale>

#include <algorithm>
#include <limits>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

/// Characters of this code and below count as blanks.
constexpr char16_t kBlankLimit = 32;
/// What a process reports as its exit status while it still runs; a process ended here gets it.
constexpr int kStillActive = 259;
/// The security identifier authority and sub-authority that mark a Unix user account.
constexpr auto kUnixUserSidPrefix = u"S-1-22-1-";
/// The path separators that end the folder part of a file name.
constexpr auto kPathDelimiters = u"/";
constexpr char16_t kRegistryKeySeparator = u'\\';
constexpr char16_t kAcceleratorMark = u'&';
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr std::uint32_t kHexOverflowLimit = std::numeric_limits<std::uint32_t>::max() / kHexBase;

// Hex letters of either case map to 10 to 15, then any value not below base is rejected, so 'a' is
// -1 in base 10 and 10 in base 16; -1 means no digit.
int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + kDecimalBase;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + kDecimalBase;
    return value < base ? value : -1;
}

// Errors from creation are ignored; the path is accepted only if a folder is there afterwards.
std::filesystem::path CreatedFolder(const std::filesystem::path &folder)
{
    if (folder.empty())
        return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

std::filesystem::path ExistingFolder(const std::filesystem::path &folder)
{
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

QString ProgramVersionFromBuild()
{
    return QString::fromLatin1(CORVANE_PROGRAM_VERSION);
}

} // namespace

// Built from UTF-16 units, so no locale-dependent conversion takes place on the way to the native
// path.
std::filesystem::path PathFromText(const QString &text)
{
    return std::filesystem::path(text.toStdU16String());
}

QString TextFromPath(const std::filesystem::path &path)
{
    return QString::fromStdU16String(path.u16string());
}

QString Tnt_ShGetFolderPath(int folder)
{
    auto &environment = platform::SystemEnvironment();
    std::filesystem::path path;
    // User folders are created when missing, program folders are only reported if they already
    // exist, and an unknown number leaves the path empty, which becomes empty text.
    switch (folder) {
    case CSIDL_PERSONAL:
        path = CreatedFolder(environment.DocumentsFolder());
        break;
    case CSIDL_APPDATA:
        path = CreatedFolder(environment.ApplicationDataFolder());
        break;
    case CSIDL_PROGRAM_FILES:
        path = ExistingFolder(environment.ProgramsFolder());
        break;
    case CSIDL_PROGRAM_FILES_COMMON:
        path = ExistingFolder(environment.CommonProgramsFolder());
        break;
    default:
        break;
    }
    return TextFromPath(path);
}

QString GetAccountSID(const QString &userName)
{
    // A blank name is refused before the lookup; a uid of 1000 would give "S-1-22-1-1000".
    if (Trim(userName).isEmpty())
        return {};
    const auto uid = platform::SystemEnvironment().AccountId(userName.toStdU16String());
    if (!uid)
        return {};
    return QString::fromUtf16(kUnixUserSidPrefix) + QString::number(*uid);
}

QString GetFileVersion(const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::filesystem::path own = platform::SystemEnvironment().ExecutablePath();
    if (own.empty())
        return {};
    std::error_code error;
    // Links and other names of the same file count as the program's own executable.
    if (!std::filesystem::equivalent(PathFromText(path), own, error) || error)
        return {};
    return ProgramVersionFromBuild();
}

QString GetProgramVersion()
{
    // Computed on the first call and reused; because it compares the executable with itself, the
    // result is the build's version unless the executable path is empty.
    static const QString version = GetFileVersion(TextFromPath(platform::SystemEnvironment().ExecutablePath()));
    return version;
}

bool ChangeWindowMessageFilter(std::uint32_t, std::uint32_t)
{
    return false;
}

bool LockSetForegroundWindows(std::uint32_t)
{
    return false;
}

bool ConvertSidToStringSidW(const void *, QString &)
{
    return false;
}

bool OpenURLinBrowser(const QString &url)
{
    platform::SystemEnvironment().OpenAddress(url.toStdU16String());
    return true;
}

QString DeleteAmperstand(const QString &text)
{
    QString result = text;
    // Only the first mark goes, so "&&Save" becomes "&Save".
    const qsizetype at = result.indexOf(kAcceleratorMark);
    if (at >= 0)
        result.remove(at, 1);
    return result;
}

bool ProcessTerminate(std::int64_t processId)
{
    const auto processes = platform::CreateProcessLister();
    return ProcessTerminate(processId, platform::SystemEnvironment(), *processes);
}

bool ProcessTerminate(std::int64_t processId, platform::Environment &environment, platform::ProcessLister &processes)
{
    using platform::ProcessAccess;
    const QString place = u"ProcessTerminate"_s;
    const QString pid = QString::number(processId);
    const auto logRun = [&](const QString &text) { CommonLogRunEvent(place, text + pid); };
    const auto logError = [&](const QString &message, std::uint32_t error) {
        CommonLogErrorEvent(place, message, u"PID="_s + pid, true, error);
    };

    // First probe: Denied stops with false, and any other failure to open is taken to mean the
    // process is already gone.
    const auto first = environment.OpenProcess(processId);
    if (first.access == ProcessAccess::Denied) {
        logRun(u"Access denied: "_s);
        return false;
    }
    if (first.access != ProcessAccess::Granted) {
        logRun(u"Process already terminated 2: "_s);
        return true;
    }
    if (environment.ProcessHasEnded(processId)) {
        logRun(u"Process already terminated: "_s);
        return true;
    }

    // Second probe, after the end check: not found counts as success, while any other failure asks
    // the process list whether the process still exists before reporting an error.
    const auto second = environment.OpenProcess(processId);
    if (second.access == ProcessAccess::NotFound) {
        logRun(u"EnumWindowsProc success: "_s);
        return true;
    }
    if (second.access != ProcessAccess::Granted) {
        if (processes.ProcessExists(processId)) {
            logError(u"Can't open process"_s, second.error);
            return false;
        }
        logRun(u"Process already stopped"_s);
        return true;
    }
    if (environment.ProcessHasEnded(processId)) {
        logRun(u"EnumWindowsProc success: "_s);
        return true;
    }

    const auto terminated = environment.TerminateProcess(processId, kStillActive);
    if (terminated.ok) {
        logRun(u"TerminateProcess success: "_s);
        return true;
    }
    // After a failed termination the process is opened again; failure is reported only if it can
    // still be opened and is still listed, otherwise it counts as ended meanwhile.
    const auto third = environment.OpenProcess(processId);
    if (third.access == ProcessAccess::Granted && processes.ProcessExists(processId)) {
        logError(u"Can't terminate process"_s, terminated.error);
        return false;
    }
    logRun(u"EnumWindowsProc success: "_s);
    return true;
}

QString Trim(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Code 32 or below counts as blank, so tabs, line breaks and NUL are removed at both ends; a
    // text of only blanks gives empty.
    while (begin < end && s.at(begin).unicode() <= kBlankLimit)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= kBlankLimit)
        --end;
    return s.mid(begin, end - begin);
}

QString WideTrim(const QString &s)
{
    return Trim(s);
}

QString StrLeft(const QString &s, int n)
{
    if (n < 0)
        return s;
    // Example: "abcd" with n of 1 gives "bcd"; "ab" with n of 3 gives empty here, where
    // WideStrLeft keeps "ab".
    if (s.size() < n)
        return {};
    return s.mid(n);
}

QString WideStrLeft(const QString &s, int n)
{
    if (n < 0 || s.size() < n)
        return s;
    return s.mid(n);
}

QString StrRight(const QString &s, int n)
{
    // Example: "abcd" with n of 1 gives "abc", and with n of 4 gives empty.
    if (n <= 0 || s.size() < n)
        return {};
    return s.left(s.size() - n);
}

QString WideStrRight(const QString &s, int n)
{
    if (n <= 0 || s.size() < n)
        return s;
    return s.left(s.size() - n);
}

int StrToInt(const QString &s)
{
    const qsizetype size = s.size();
    qsizetype i = 0;
    while (i < size && s.at(i).unicode() <= kBlankLimit)
        ++i;
    bool negative = false;
    // One sign is taken after leading blanks, and the "$" or "0x" prefix is looked for only after
    // it, so "-$10" is -16; blanks alone give 0.
    if (i < size && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    if (i < size && s.at(i) == u'$') {
        ++i;
    } else if (i + 1 < size && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        i += 2;
    } else {
        // Decimal: a digit that would leave the 32-bit range ends the number like any bad character.
        const std::int64_t limit =
            negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
        std::int64_t value = 0;
        for (; i < size; ++i) {
            const int digit = DigitValue(s.at(i), kDecimalBase);
            // The test comes before accumulating: for "2147483648" the last digit would reach
            // 2147483648, above the limit, so the result is 214748364; a minus sign raises the
            // limit by one, so "-2147483648" reads whole.
            if (digit < 0 || value * kDecimalBase + digit > limit)
                break;
            value = value * kDecimalBase + digit;
        }
        return static_cast<int>(negative ? -value : value);
    }
    // Hexadecimal reads up to 32 bits and takes them as a signed number, so "$FFFFFFFF" is -1.
    std::uint32_t value = 0;
    for (; i < size; ++i) {
        const int digit = DigitValue(s.at(i), kHexBase);
        // The test comes before the shift: a value up to 0x0FFFFFFF can take one more digit, so
        // eight hex digits fit and a ninth ends the number.
        if (digit < 0 || value > kHexOverflowLimit)
            break;
        value = value * kHexBase + static_cast<std::uint32_t>(digit);
    }
    // Negation and the cast wrap modulo 2^32, so "-$1" also gives -1.
    return static_cast<int>(negative ? 0U - value : value);
}

QString AnsiUpperCase(const QString &s)
{
    return QLocale::system().toUpper(s);
}

QString StrPas(const char16_t *buffer)
{
    if (buffer == nullptr)
        return {};
    return QString::fromUtf16(buffer);
}

char16_t *WStrLCopy(char16_t *dest, const char16_t *src, qsizetype n)
{
    if (dest == nullptr)
        return dest;
    qsizetype i = 0;
    if (src != nullptr) {
        for (; i < n && src[i] != u'\0'; ++i)
            dest[i] = src[i];
    }
    // dest must hold n + 1 units, since the terminator follows up to n copied units; a null src
    // leaves dest as an empty string.
    dest[i] = u'\0';
    return dest;
}

char16_t *StrPCopy(char16_t *dest, const QString &s)
{
    // WStrLCopy stops at a zero unit, so the copy ends at the first NUL inside s.
    return WStrLCopy(dest, reinterpret_cast<const char16_t *>(s.constData()), s.size());
}

char16_t *WideStrLCopy(char16_t *dest, const QString &src, qsizetype n)
{
    if (dest == nullptr)
        return dest;
    // A negative n copies nothing; unlike WStrLCopy, zero units inside src are copied as they are.
    const qsizetype count = std::max<qsizetype>(0, std::min(n, src.size()));
    const auto *units = reinterpret_cast<const char16_t *>(src.constData());
    std::copy(units, units + count, dest);
    dest[count] = u'\0';
    return dest;
}

int ByteType(const QString &, int)
{
    return 0;
}

int LastDelimiter(const QString &delimiters, const QString &s)
{
    // Scans from the end and returns a position counted from 1, so for "a/b/c.txt" with "/" it is
    // 4.
    for (qsizetype i = s.size(); i > 0; --i) {
        if (delimiters.contains(s.at(i - 1)))
            return static_cast<int>(i);
    }
    return 0;
}

QString ExtractFilePath(const QString &s)
{
    // Only "/" separates here: "a/b/c.txt" gives "a/b/", and a name without a separator gives
    // empty.
    return s.left(LastDelimiter(QString::fromUtf16(kPathDelimiters), s));
}

bool IsRelative(const QString &key)
{
    // An empty key counts as relative.
    return !key.startsWith(kRegistryKeySeparator);
}

} // namespace corvane
