#include "platform/path_rules.h"

#include <iterator>

namespace corvane::platform {

namespace {

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Whether path starts with two separators, the marker, and a separator: "\\?\" or "\\.\", either slash.
bool HasDevicePrefix(std::u16string_view path, char16_t marker)
{
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == marker &&
           IsSeparator(path[3]);
}

bool StartsWithUnc(std::u16string_view rest)
{
    if (rest.size() < 4 || !IsSeparator(rest[3]))
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const char16_t c = rest[i] >= u'a' && rest[i] <= u'z' ? static_cast<char16_t>(rest[i] - u'a' + u'A') : rest[i];
        if (c != u"UNC"[i])
            return false;
    }
    return true;
}

} // namespace

std::u16string_view ForbiddenPathCharacters()
{
    // What Windows refuses in a name and that cannot be part of a path's syntax either: the control characters,
    // < > " | and the wildcard *, which a look-up would take as a pattern. The colon (drive, stream) and ? (the
    // "\\?\" prefix) can appear in a path that names a file, and both slashes separate its parts.
    static constexpr char16_t characters[] = u"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                             u"\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
                                             u"<>\"|*";
    return {characters, std::size(characters) - 1};
}

bool IsNetworkPath(std::u16string_view path)
{
    // "\\server\share" and "//server/share" name a share; so do "\\?\UNC\server\share" and "\\.\UNC\server\share".
    // Other paths in the "\\?\" and "\\.\" namespaces are local: a drive ("\\?\C:\"), a volume or a device.
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return false;
    if (HasDevicePrefix(path, u'?') || HasDevicePrefix(path, u'.'))
        return StartsWithUnc(path.substr(4));
    return true;
}

} // namespace corvane::platform
