#include "platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace corvane::platform {

void NameCurrentThread(const char *name)
{
    // The kernel takes at most 15 characters and refuses a longer name as a whole.
    constexpr std::size_t Longest = 15;
    const std::string kept(name, std::min(std::strlen(name), Longest));
    pthread_setname_np(pthread_self(), kept.c_str());
}

} // namespace corvane::platform
