// /proc/net/dev: any text is read as a total or refused without fault, and the counters read from a file of that
// text give the same total as the text itself.
#include "fuzz_support.h"

#include "platform/condition_readings.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::uint64_t> total = platform::ParseNetDevTotal(text);

    static const std::filesystem::path file = ScratchFolder() / "dev";
    static const std::unique_ptr<platform::NetworkTraffic> traffic = platform::NetworkTrafficFromFile(file.string());
    WriteBytes(file, text);
    const std::optional<std::uint64_t> read = traffic->TotalBytes();
    if (read != total)
        Fail("the file's counters differ from its text's",
             QString::number(read.value_or(0)) + u" against "_s + QString::number(total.value_or(0)));
}

} // namespace corvane::fuzz
