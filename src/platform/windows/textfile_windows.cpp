#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <windows.h>

// Text files on Win32 file handles. A file open for writing may be read by others but not written, so two
// writers of one log never interleave their lines.
namespace corvane::platform {

namespace {

// WriteFile and ReadFile move at most this many bytes per call.
constexpr std::size_t LargestTransfer = 1 << 30;

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The calling thread's last error, or fallback where a failure left none (a write that moved no byte).
int LastErrorOr(DWORD fallback)
{
    const DWORD error = ::GetLastError();
    return static_cast<int>(error != ERROR_SUCCESS ? error : fallback);
}

// A path with an embedded NUL would silently name a different file once cut short by the system.
bool IsUsablePath(const std::filesystem::path &path)
{
    const std::wstring &native = path.native();
    return !native.empty() && native.find(L'\0') == std::wstring::npos;
}

bool WriteAll(HANDLE file, const char *data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min(size, LargestTransfer));
        ::SetLastError(ERROR_SUCCESS);
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Opens a regular file only: folders and devices are refused.
HANDLE OpenRegularFile(const std::filesystem::path &path, DWORD access, DWORD share, DWORD disposition)
{
    const HANDLE file =
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

int TextFile::WriteRaw(Handle handle, const char *data, std::size_t size)
{
    return WriteAll(AsHandle(handle), data, size) ? 0 : LastErrorOr(ERROR_WRITE_FAULT);
}

int TextFile::CloseRaw(Handle handle)
{
    return ::CloseHandle(AsHandle(handle)) ? 0 : LastErrorOr(ERROR_INVALID_HANDLE);
}

TextFile Tnt_AssignFileW(const std::filesystem::path &path, bool rewrite, bool forWrite)
{
    if (!IsUsablePath(path))
        return {};
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (rewrite && exists)
        ::DeleteFileW(path.c_str());

    const HANDLE handle = forWrite
                              ? OpenRegularFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS)
                              : OpenRegularFile(path, GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    TextFile file(reinterpret_cast<std::intptr_t>(handle));
    if (forWrite) {
        LARGE_INTEGER size{};
        const bool sized = ::GetFileSizeEx(handle, &size) != 0;
        // An existing but empty file needs the mark as much as a new one, or readers would take it for UTF-8.
        if (!sized)
            file.Fail(LastErrorOr(ERROR_INVALID_HANDLE));
        else if (size.QuadPart == 0 && !WriteAll(handle, Utf16LeBom.data(), Utf16LeBom.size()))
            file.Fail(LastErrorOr(ERROR_WRITE_FAULT));
        if (::SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)
            file.Fail(LastErrorOr(ERROR_SEEK));
    }
    return file;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path &path, std::size_t maxSize)
{
    if (!IsUsablePath(path))
        return std::nullopt;
    const HANDLE file =
        OpenRegularFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> result;
    try {
        LARGE_INTEGER size{};
        // A file larger than the caller takes is not read at all.
        if (::GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) > maxSize) {
            ::CloseHandle(file);
            errno = EFBIG;
            return std::nullopt;
        }
        std::string bytes(::GetFileSizeEx(file, &size) && size.QuadPart > 0
                              ? static_cast<std::size_t>(size.QuadPart) + 1
                              : std::size_t{4096},
                          '\0');
        std::size_t used = 0;
        bool failed = false;
        // The file may grow while it is read: the loop reads whatever is there.
        for (;;) {
            if (used == bytes.size())
                bytes.resize(bytes.size() * 2);
            DWORD got = 0;
            const auto chunk = static_cast<DWORD>(std::min(bytes.size() - used, LargestTransfer));
            if (!::ReadFile(file, bytes.data() + used, chunk, &got, nullptr)) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            used += got;
        }
        if (!failed) {
            bytes.resize(used);
            result = std::move(bytes);
        }
    } catch (const std::bad_alloc &) {
        result.reset();
    } catch (const std::length_error &) {
        result.reset();
    }
    ::CloseHandle(file);
    return result;
}

} // namespace corvane::platform
