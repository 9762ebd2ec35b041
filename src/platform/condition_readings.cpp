/*
 * Reads network traffic counters from a file in /proc/net/dev format. FileTraffic reads the whole
 * file again at each TotalBytes call and hands the text to ParseNetDevTotal. ParseNetDevTotal
 * walks it line by line, skips lines without a colon, and sums the first and ninth numbers after
 * each colon over every interface but "lo". A bad number, an empty interface name or no interface
 * at all gives nothing.
 */
#include "platform/condition_readings.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace corvane::platform {

namespace {

// The received bytes are the first number after the interface's colon, the sent bytes the ninth.
constexpr std::size_t ReceivedField = 0;
constexpr std::size_t SentField = 8;

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

class FileTraffic final : public NetworkTraffic
{
public:
    explicit FileTraffic(std::string path) : m_path(std::move(path)) {}

    std::optional<std::uint64_t> TotalBytes() override
    {
        std::ifstream file(m_path, std::ios::binary);
        if (!file)
            return std::nullopt;
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Only a read error fails here; hitting the end of the file is the normal way the iterator
        // read stops.
        if (file.bad())
            return std::nullopt;
        return ParseNetDevTotal(text);
    }

private:
    const std::string m_path;
};

} // namespace

std::optional<std::uint64_t> ParseNetDevTotal(std::string_view text)
{
    std::uint64_t total = 0;
    bool anyInterface = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed, after which the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The two heading lines hold no colon.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = Trimmed(line.substr(0, colon));
        std::string_view rest = line.substr(colon + 1);
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        std::size_t field = 0;
        // Every field up to the ninth must parse, since each is skipped to reach the next: "eth0:
        // 100 2 0 0 0 0 0 0 50" adds 150.
        for (; field <= SentField; ++field) {
            rest = Trimmed(rest);
            std::uint64_t number = 0;
            const auto [after, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
            if (error != std::errc())
                return std::nullopt;
            rest.remove_prefix(static_cast<std::size_t>(after - rest.data()));
            if (field == ReceivedField)
                received = number;
            else if (field == SentField)
                sent = number;
        }
        if (name.empty())
            return std::nullopt;
        anyInterface = true;
        // Loopback still counts as an interface, so a text naming only "lo" gives 0 rather than
        // nothing.
        if (name != "lo")
            total += received + sent;
    }
    if (!anyInterface)
        return std::nullopt;
    return total;
}

std::unique_ptr<NetworkTraffic> NetworkTrafficFromFile(std::string path)
{
    return std::make_unique<FileTraffic>(std::move(path));
}

} // namespace corvane::platform
