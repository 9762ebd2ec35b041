// Asks for the named token given as its argument and answers with the outcome as its exit status:
// 0 acquired, 1 held elsewhere, 2 failed, 3 wrong use.
#include "platform/single_instance.h"

#include <string>

#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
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
