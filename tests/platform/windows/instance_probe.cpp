// The second process of the cross-process checks. Usage:
//   instance_probe NAME        asks for the named token; exit status 0 acquired, 1 held elsewhere, 2 failed;
//   instance_probe touch FILE  creates the file, to show that it was started;
// exit status 3 for any other use.
#include "platform/single_instance.h"

#include <string>

#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"touch") {
        const HANDLE file =
            ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 2;
        ::CloseHandle(file);
        return 0;
    }
    if (argc != 2)
        return 3;
    const std::wstring name = argv[1];
    const auto result = corvane::platform::AcquireInstanceToken(std::u16string(name.begin(), name.end()));
    switch (result.status) {
    case corvane::platform::InstanceTokenStatus::Acquired:
        return 0;
    case corvane::platform::InstanceTokenStatus::HeldElsewhere:
        return 1;
    case corvane::platform::InstanceTokenStatus::Failed:
        return 2;
    }
    return 3;
}
