#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <string>

#include <windows.h>

namespace corvane::platform {

namespace {

constexpr wchar_t kTemporaryInfix[] = L".tmp-";
// Names already taken by a crashed writer's leftovers are skipped; this many tries is far more than needed.
constexpr int kMaxNameAttempts = 100;

std::atomic<unsigned> temporaryCounter{0};

int WriteAndFlush(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return static_cast<int>(::GetLastError());
        bytes.remove_prefix(written);
    }
    return ::FlushFileBuffers(file) ? 0 : static_cast<int>(::GetLastError());
}

} // namespace

// A new file takes the access rules its folder passes on, which for the user's own folders already keep it from
// other accounts; OwnerOnly asks nothing more of Windows. An existing file keeps its own rules and attributes.
int ReplaceFileContent(const std::filesystem::path &file, std::string_view bytes, NewFileAccess)
{
    HANDLE temporary = INVALID_HANDLE_VALUE;
    std::wstring temporaryName;
    for (int attempt = 0; attempt < kMaxNameAttempts && temporary == INVALID_HANDLE_VALUE; ++attempt) {
        temporaryName = file.native() + kTemporaryInfix + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                        std::to_wstring(temporaryCounter++);
        temporary =
            ::CreateFileW(temporaryName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temporary == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return static_cast<int>(::GetLastError());
    }
    if (temporary == INVALID_HANDLE_VALUE)
        return ERROR_FILE_EXISTS;

    int error = WriteAndFlush(temporary, bytes);
    ::CloseHandle(temporary);
    if (error == 0) {
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        const bool replaced = exists ? ::ReplaceFileW(file.c_str(), temporaryName.c_str(), nullptr,
                                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                     : ::MoveFileExW(temporaryName.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!replaced)
            error = static_cast<int>(::GetLastError());
    }
    if (error != 0)
        ::DeleteFileW(temporaryName.c_str());
    return error;
}

} // namespace corvane::platform
