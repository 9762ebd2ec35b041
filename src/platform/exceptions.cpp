/*
 * Turns recorded stack addresses into readable lines. RenderStack looks up each address through
 * LocateCodeAddress, and StackFrameText formats the resulting location as "(offset){module}", then
 * the procedure, then the source line and file when known. The UTF-16 text is built directly:
 * digits come from std::to_string or a hex table, and paths take a per-byte ASCII copy unless a
 * non-ASCII byte forces full conversion.
 */
#include "platform/exceptions.h"

#include <cstddef>
#include <string>

namespace corvane::platform {

namespace {

// Fewer digits are padded with zeros, so offsets line up in a stack; larger offsets keep all of theirs.
constexpr int MinimumOffsetDigits = 8;

std::u16string PathText(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    std::u16string out;
    out.reserve(text.size());
    // Source paths are almost always ASCII; anything else goes through the full conversion.
    for (const char8_t c : text) {
        // Any byte of 0x80 or above drops the partial copy and converts the whole path, so a
        // multi-byte sequence is never widened byte by byte.
        if (c >= 0x80)
            return path.u16string();
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::u16string NumberText(int number)
{
    const std::string digits = std::to_string(number);
    return {digits.begin(), digits.end()};
}

} // namespace

// Digits are produced lowest first, padded with '0' to MinimumOffsetDigits, then reversed. For
// example, 0x1A2B4 gives "4B2A1", is padded to "4B2A1000", and becomes "0001A2B4". The do-while
// makes 0 yield "00000000".
std::u16string CodeOffsetText(std::uintptr_t offset)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    std::u16string reversed;
    do {
        reversed.push_back(Digits[offset & 0xF]);
        offset >>= 4;
    } while (offset != 0);
    while (reversed.size() < static_cast<std::size_t>(MinimumOffsetDigits))
        reversed.push_back(u'0');
    return {reversed.rbegin(), reversed.rend()};
}

std::u16string StackFrameText(const CodeLocation &location)
{
    // A location with no module is shown with "?" in the braces, matching the fatal handler's
    // WriteFrame.
    std::u16string text = u"(" + CodeOffsetText(location.offset) + u"){" +
                          (location.module.empty() ? std::u16string(u"?") : location.module) + u"}";
    if (!location.procedure.empty())
        text += u" " + location.procedure;
    if (location.HasSource())
        text += u" at " + NumberText(location.line) + u" in file " + PathText(location.file);
    return text;
}

std::vector<std::u16string> RenderStack(const std::vector<std::uintptr_t> &stack)
{
    std::vector<std::u16string> lines;
    lines.reserve(stack.size());
    for (const std::uintptr_t address : stack)
        lines.push_back(StackFrameText(LocateCodeAddress(address)));
    return lines;
}

} // namespace corvane::platform
