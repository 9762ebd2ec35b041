/*
 * Lists the primary language of each installed keyboard layout, asking the system first for how
 * many layouts there are, then for their handles.
 */
#include "platform/keyboard_layouts.h"

#include <windows.h>

namespace corvane::platform {

std::vector<std::uint16_t> KeyboardLanguages()
{
    std::vector<std::uint16_t> languages;
    const int count = ::GetKeyboardLayoutList(0, nullptr);
    if (count <= 0)
        return languages;
    std::vector<HKL> layouts(static_cast<std::size_t>(count));
    // The loop runs to got rather than count, so a failed second call (0) yields an empty list.
    const int got = ::GetKeyboardLayoutList(count, layouts.data());
    for (int i = 0; i < got; ++i) {
        // The low word of a layout handle is its language identifier.
        const auto language = static_cast<std::uint16_t>(PRIMARYLANGID(LOWORD(reinterpret_cast<UINT_PTR>(layouts[i]))));
        // Duplicates are kept: two layouts of one language add it twice.
        if (language != LANG_NEUTRAL)
            languages.push_back(language);
    }
    return languages;
}

} // namespace corvane::platform
