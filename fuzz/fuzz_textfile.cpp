// The text-file decoder: any bytes decode, without fault, into well-formed UTF-16 that decodes to itself again
// from either encoding, and the lines the program writes itself (UTF-16LE, CR LF) read back unchanged.
#include "fuzz_support.h"

#include "platform/textfile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {
namespace {

// The UTF-16 leading surrogate range, 0xD800 to 0xDBFF.
bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Every high surrogate must be followed at once by a low one, and the pair is stepped over. D800
// DC00 passes, while DC00 alone or D800 as the last unit fails.
bool IsWellFormed(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
            return false;
    }
    return true;
}

// The UTF-16LE byte order mark, then each unit low byte first; for example 0x20AC becomes AC 20.
std::string Utf16LeBytes(std::u16string_view text)
{
    std::string bytes(platform::Utf16LeBom);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

QString Shown(std::u16string_view text)
{
    return QStringView(text).toString();
}

// Well-formedness is checked first, so a lone surrogate is reported as itself and not as a failed
// round trip. Then the text must come back unchanged from UTF-16LE bytes and from UTF-8 bytes,
// each written with its byte order mark.
void CheckDecoding(const std::u16string &text)
{
    if (!IsWellFormed(text))
        Fail("the decoded text holds an unpaired surrogate");
    if (platform::DecodeText(Utf16LeBytes(text)) != text)
        Fail("the text written as UTF-16LE decodes differently", Shown(text));
    const QByteArray utf8 = QStringView(text).toString().toUtf8();
    const std::string withBom = std::string(platform::Utf8Bom) + std::string(utf8.constData(), utf8.size());
    if (platform::DecodeText(withBom) != text)
        Fail("the text written as UTF-8 decodes differently", Shown(text));
}

// No line may hold CR or LF. The lines joined with CR LF must split into the same list. The lines
// written through the program's own writer must then read back as that same list.
void CheckLines(const std::u16string &text)
{
    const std::vector<std::u16string> lines = platform::SplitLines(text);
    std::u16string joined;
    for (const std::u16string &line : lines) {
        if (line.find_first_of(u"\r\n") != std::u16string::npos)
            Fail("a line holds a line end", Shown(line));
        joined += line;
        joined += u"\r\n";
    }
    if (platform::SplitLines(joined) != lines)
        Fail("the lines joined with CR LF split differently", Shown(text));

    // The log writer's way of writing: a new file with its mark, then one line after another.
    const std::filesystem::path file = ScratchFolder() / "lines.txt";
    platform::TextFile out = platform::Tnt_AssignFileW(file, true, true);
    if (!out.IsOpen())
        Fail("the scratch file cannot be opened");
    for (const std::u16string &line : lines)
        platform::Tnt_WriteLnW(out, line);
    if (!out.Close())
        Fail("the scratch file cannot be written");
    // A failed read and a read that gives different lines both fail the run.
    const auto reread = platform::ReadTextLines(file);
    if (!reread || *reread != lines)
        Fail("lines written by the program read back differently", Shown(text));
}

} // namespace

const Application TargetApplication = Application::Core;

// Any bytes are decoded first, and both checks then run on the decoded text.
void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::u16string text = platform::DecodeText(bytes);
    CheckDecoding(text);
    CheckLines(text);
}

} // namespace corvane::fuzz
