// The marker a crash leaves and the error-log entry it points at: any marker and any log are read as a crash's
// entry or refused without fault; an entry read ends where its separators are, and once its located call stack is
// added it is never read (and so completed) again.
//
// Input: the marker's bytes up to the first line break, then the error log's bytes.
#include "fuzz_support.h"

#include "diagnostics/crash_record.h"
#include "diagnostics/logwriter.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

namespace {

// A line as the error log holds it: UTF-16LE, ended by CR LF (the texts here are ASCII).
std::string EncodedLine(QStringView line)
{
    std::string bytes;
    for (const QChar c : line) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    bytes.append("\r\0\n\0", 4);
    return bytes;
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view marker = input.substr(0, lineEnd);
    const std::string log(lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1));

    const std::optional<std::size_t> offset = CrashMarkerOffset(marker);
    const bool digits =
        !marker.empty() && marker.size() <= 12 && marker.find_first_not_of("0123456789") == std::string_view::npos;
    if (offset.has_value() != digits)
        Fail("a marker read against its form", QString::fromLatin1(marker));
    if (offset && *offset != std::stoull(std::string(marker)))
        Fail("a marker read as another number", QString::fromLatin1(marker));

    const std::optional<CrashEntry> entry = ReadCrashEntry(log, offset.value_or(0));
    if (!entry)
        return;
    const std::string separator = EncodedLine(ErrorEntrySeparator);
    if (entry->separatorsAt <= *offset || entry->separatorsAt > log.size() ||
        std::string_view(log).substr(entry->separatorsAt, separator.size()) != separator)
        Fail("an entry's separators are not where it says", QString::number(entry->separatorsAt));
    if (!entry->signalName.startsWith(u"SIG"_s))
        Fail("an entry names no signal", entry->signalName);
    const std::string completed = log.substr(0, entry->separatorsAt) +
                                  EncodedLine(u"Call stack with source lines, looked up at the next start:") +
                                  log.substr(entry->separatorsAt);
    if (ReadCrashEntry(completed, *offset))
        Fail("a completed entry is read as one still to complete");
}

} // namespace corvane::fuzz
