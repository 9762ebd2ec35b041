#include "platform/single_instance.h"

#include "platform/windows/win32_text.h"

#include <thread>

namespace corvane::platform {

namespace {

// The token is a named section of page-file memory; the system removes it when its last handle closes, which at
// the latest is when the holding process ends.
constexpr DWORD kSectionSize = 4;
constexpr std::chrono::milliseconds kPollInterval{50};

class FileMappingToken final : public InstanceToken
{
public:
    explicit FileMappingToken(HANDLE section) : m_section(section) {}
    ~FileMappingToken() override { ::CloseHandle(m_section); }

private:
    HANDLE m_section;
};

} // namespace

InstanceTokenResult AcquireInstanceToken(const std::u16string &name, std::chrono::milliseconds wait)
{
    const std::wstring sectionName = windows::Wide(name);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const HANDLE section =
            ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, sectionName.c_str());
        const DWORD error = ::GetLastError();
        if (section == nullptr)
            return {InstanceTokenStatus::Failed, static_cast<int>(error), nullptr};
        if (error != ERROR_ALREADY_EXISTS)
            return {InstanceTokenStatus::Acquired, 0, std::make_unique<FileMappingToken>(section)};
        ::CloseHandle(section);
        if (std::chrono::steady_clock::now() >= deadline)
            return {InstanceTokenStatus::HeldElsewhere, static_cast<int>(error), nullptr};
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::filesystem::path InstanceTokenFolder()
{
    // Named sections live in the logon session's own object namespace, not in a folder.
    return {};
}

} // namespace corvane::platform
