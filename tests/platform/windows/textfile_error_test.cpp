// What the Win32 text file tells of a write that fails: the system's error code, as the log writer reports it.
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::platform {
namespace {

TEST(TextFileWindows, AFailedWriteKeepsTheSystemsErrorCode)
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corvane-text-error-" + std::to_string(stamp));
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::filesystem::path path = folder / "locked.log";

    // Another handle locks the whole file, so every write through the text file is refused.
    const HANDLE other = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(
        ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    {
        TextFile file = Tnt_AssignFileW(path, false, true);
        ASSERT_TRUE(file.IsOpen());
        Tnt_WriteLnW(file, u"refused");
        EXPECT_FALSE(file.Close());
        EXPECT_EQ(file.Error(), ERROR_LOCK_VIOLATION);
    }
    ::UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(other);

    // Unlocked, the same file takes its lines and tells no error.
    TextFile file = Tnt_AssignFileW(path, false, true);
    Tnt_WriteLnW(file, u"taken");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.Error(), 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace corvane::platform
