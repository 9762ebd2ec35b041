// Desktop entries of installed programs: any text is read as an entry or refused without fault; what is read
// names a program by its file name only, finds a name for any locale, and a string value escaped as the format
// writes it reads back unchanged.
#include "fuzz_support.h"

#include "platform/linux/desktop_entry.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform::linux_backend;
    FuzzedDataProvider input(data, size);
    const std::string locale = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    if (const auto entry = ParseDesktopEntry(text)) {
        const std::string program = DesktopExecProgram(entry->exec);
        if (program.find('/') != std::string::npos)
            Fail("the program of an Exec value holds a folder", QString::fromStdString(program));
        const std::string name = LocalisedDesktopName(*entry, locale);
        if (name != entry->name &&
            std::find_if(entry->localisedNames.cbegin(), entry->localisedNames.cend(),
                         [&name](const auto &item) { return item.second == name; }) == entry->localisedNames.cend())
            Fail("the localised name is none of the entry's names", QString::fromStdString(name));
    }
    const std::string escaped = EscapeDesktopString(text);
    if (escaped.find('\n') != std::string::npos)
        Fail("an escaped string value spans lines", QString::fromStdString(escaped));
    if (UnescapeDesktopString(escaped) != text)
        Fail("an escaped string value reads back changed", QString::fromStdString(text));
}

} // namespace corvane::fuzz
