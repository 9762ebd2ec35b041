#include "platform/path_rules.h"

namespace corvane::platform {

std::u16string_view ForbiddenPathCharacters()
{
    // Every character but NUL and the separator may appear in a file name here.
    return {};
}

bool IsNetworkPath(std::u16string_view /*path*/)
{
    // A path starting with two slashes is an ordinary local path (the kernel reads it as one slash); network
    // shares are mounted into the one tree and looked up like any folder.
    return false;
}

} // namespace corvane::platform
