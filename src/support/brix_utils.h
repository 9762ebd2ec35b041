#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>

namespace corvane {

namespace platform {
class Environment;
class ProcessLister;
} // namespace platform

/// Shell folder numbers that Tnt_ShGetFolderPath answers.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_PROGRAM_FILES = 38;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;

// Operating-system tests. This system answers as a current one, so the answers never change.

/// Whether the system is Vista or later.
inline bool IsWindowsVista()
{
    return true;
}
/// Whether the system is XP with service pack 2 or later.
inline bool IsWindowsXP_SP2()
{
    return true;
}
/// Whether the system is exactly Windows 2000.
inline bool IsWindows2000()
{
    return false;
}
/// Whether a 32-bit program runs on a 64-bit system under redirection; never here.
inline bool IsWow64()
{
    return false;
}

// Lookups.

/// A well-known folder by shell folder number, created when it is a missing user folder; empty on failure.
QString Tnt_ShGetFolderPath(int folder);
/// The textual security identifier of the named local account ("S-1-22-1-" and its uid), or empty.
QString GetAccountSID(const QString &userName);
/// The version text of the file: the program's own version for its executable, empty for any other file.
QString GetFileVersion(const QString &path);
/// The version text of this program, computed once.
QString GetProgramVersion();

// Wrappers of system functions this system does not have: they give the neutral answer.

/// Lets a message through the window message filter; false here.
bool ChangeWindowMessageFilter(std::uint32_t message, std::uint32_t action);
/// Locks or unlocks foreground changes; false here.
bool LockSetForegroundWindows(std::uint32_t lockCode);
/// Turns a binary security identifier into text; false here and text is left unchanged.
bool ConvertSidToStringSidW(const void *sid, QString &text);

// Actions.

/// Opens a web address with the desktop's handler; always true.
bool OpenURLinBrowser(const QString &url);
/// The text without its first "&".
QString DeleteAmperstand(const QString &text);
/// Ends a process; true when it is gone or has been ended, false when it can be neither reached nor ended.
bool ProcessTerminate(std::int64_t processId);
/// ProcessTerminate with the system services given by the caller.
bool ProcessTerminate(std::int64_t processId, platform::Environment &environment, platform::ProcessLister &processes);

// Text routines: positions count from 1, lengths in 16-bit units.

/// The text without leading and trailing characters of code 32 or below.
QString Trim(const QString &s);
/// Same as Trim.
QString WideTrim(const QString &s);
/// The text without its first n characters; n below 0 keeps it, a text shorter than n gives empty.
QString StrLeft(const QString &s, int n);
/// The text without its first n characters; n below 0 or a text shorter than n keeps it.
QString WideStrLeft(const QString &s, int n);
/// The text without its last n characters; n of 0 or below or a text shorter than n gives empty.
QString StrRight(const QString &s, int n);
/// The text without its last n characters; n of 0 or below or a text shorter than n keeps it.
QString WideStrRight(const QString &s, int n);
/// The integer at the start of the text (decimal, or hexadecimal after "$" or "0x"); what was read before a bad
/// character.
int StrToInt(const QString &s);
/// The text in upper case by the user locale's rules.
QString AnsiUpperCase(const QString &s);
/// The text of a zero-terminated buffer; empty for none.
QString StrPas(const char16_t *buffer);
/// Copies at most n characters of zero-terminated src, stopping at its terminator, then a terminator.
char16_t *WStrLCopy(char16_t *dest, const char16_t *src, qsizetype n);
/// Copies the text up to its first zero character, then a terminator; dest holds its length plus one.
char16_t *StrPCopy(char16_t *dest, const QString &s);
/// Copies the smaller of n and the length of src characters, then a terminator.
char16_t *WideStrLCopy(char16_t *dest, const QString &src, qsizetype n);
/// Always 0: every character is one unit.
int ByteType(const QString &s, int index);
/// The position of the last character of s that occurs in delimiters; 0 if none.
int LastDelimiter(const QString &delimiters, const QString &s);
/// The folder part of a path including its final separator; empty if there is none.
QString ExtractFilePath(const QString &s);
/// Whether a registry key name is relative: false only when it begins with a backslash.
bool IsRelative(const QString &key);

/// A path from a text.
std::filesystem::path PathFromText(const QString &text);
/// The text of a path.
QString TextFromPath(const std::filesystem::path &path);

} // namespace corvane
