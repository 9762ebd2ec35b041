// A second process for the store's concurrency test: writes count values named prefix + number into one key,
// each as a change of its own, and fails if any write fails.
#include "platform/registry_store.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    using namespace corvane::platform;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <store file> <key> <value prefix> <count>\n", argv[0]);
        return 2;
    }
    const auto store = OpenRegistryStore(argv[1]);
    const std::string key8 = argv[2];
    const std::string prefix8 = argv[3];
    const std::u16string key(key8.begin(), key8.end());
    const std::u16string prefix(prefix8.begin(), prefix8.end());
    const int count = std::stoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        const RegistryValue value{RegistryValueType::DWord, {}, static_cast<std::uint32_t>(i)};
        const RegistryResult result =
            store->WriteValue(key, prefix + std::u16string(number.begin(), number.end()), value);
        if (!result.ok()) {
            std::fprintf(stderr, "write %d failed: %d\n", i, result.systemError);
            return 1;
        }
    }
    return 0;
}
