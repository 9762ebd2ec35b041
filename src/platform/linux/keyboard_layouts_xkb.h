#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the session's XKB layouts are read from, and how a layout maps to a language.
namespace corvane::platform::linux_backend {

/// The layouts of a comma-separated XKB layout list ("us,de"), without blanks and empty items.
std::vector<std::string> SplitLayoutList(std::string_view list);

/// The layouts named by the X server's _XKB_RULES_NAMES property: five NUL-separated fields (rules, model,
/// layout, variant, options); nothing when the layout field is missing or empty.
std::optional<std::vector<std::string>> LayoutsFromRulesNames(std::string_view property);

/// The layouts of an XKB keymap's symbols name ("pc+us+de:2+inet(evdev)"): its parts without the group number and
/// variant, the leading "pc" left out; parts that are options rather than layouts ("inet") stay in and match no
/// language. Nothing when no part is left.
std::optional<std::vector<std::string>> LayoutsFromSymbolsName(std::string_view symbols);

/// The layouts of the system's keyboard defaults (XKBLAYOUT="us,de" in /etc/default/keyboard, as localed keeps
/// them); nothing when the file names none.
std::optional<std::vector<std::string>> LayoutsFromKeyboardDefaults(std::string_view text);

/// The primary language of an XKB layout ("de" 7, "us" 9, "br" 22), a variant in parentheses ignored; nothing for
/// a layout of no single known language.
std::optional<std::uint16_t> PrimaryLanguageOfLayout(std::string_view layout);

} // namespace corvane::platform::linux_backend
