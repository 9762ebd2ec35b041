#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <windows.h>

// Text files on Win32 file handles. A file open for writing may be read by others but not written, so two
// writers of one log never interleave their lines.
namespace corvane::platform {

namespace {

// Lines are gathered up to this size before they are written out.
constexpr std::size_t FlushThreshold = 64 * 1024;
// WriteFile and ReadFile move at most this many bytes per call.
constexpr std::size_t LargestTransfer = 1 << 30;

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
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

TextFile::TextFile(TextFile &&other) noexcept
    : m_handle(other.m_handle), m_failed(other.m_failed), m_buffer(std::move(other.m_buffer))
{
    other.m_handle = InvalidHandle;
    other.m_buffer.clear();
}

TextFile &TextFile::operator=(TextFile &&other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        m_failed = other.m_failed;
        m_buffer = std::move(other.m_buffer);
        other.m_handle = InvalidHandle;
        other.m_buffer.clear();
    }
    return *this;
}

TextFile::~TextFile()
{
    Close();
}

bool TextFile::Flush()
{
    if (!IsOpen())
        return false;
    if (!m_buffer.empty()) {
        if (!WriteAll(AsHandle(m_handle), m_buffer.data(), m_buffer.size()))
            m_failed = true;
        m_buffer.clear();
    }
    return !m_failed;
}

bool TextFile::Close()
{
    if (!IsOpen())
        return false;
    bool ok = Flush();
    if (!::CloseHandle(AsHandle(m_handle)))
        ok = false;
    m_handle = InvalidHandle;
    m_buffer.clear();
    return ok;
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
        if (sized && size.QuadPart == 0 && !WriteAll(handle, Utf16LeBom.data(), Utf16LeBom.size()))
            file.m_failed = true;
        if (!sized || ::SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)
            file.m_failed = true;
    }
    return file;
}

void Tnt_WriteLnW(TextFile &file, std::u16string_view text)
{
    if (!file.IsOpen())
        return;
    try {
        file.Append(text);
    } catch (const std::bad_alloc &) {
        file.m_failed = true;
        return;
    }
    if (file.m_buffer.size() >= FlushThreshold)
        file.Flush();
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
