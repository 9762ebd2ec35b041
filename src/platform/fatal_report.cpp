// The layout of a fatal error's entry, shared by the backends' handlers, and the main-log lines it lists.

#include "platform/fatal_report.h"

#include "platform/exceptions.h"

#include <algorithm>
#include <mutex>

namespace corvane::platform {

namespace {

// Each error log entry ends with two lines of this many '=' characters.
constexpr int SeparatorLength = 40;
constexpr long long SecondsPerDay = 86400;
// As many main-log lines as an exception's entry lists, each cut to this many UTF-16 units.
constexpr std::size_t RememberedLines = 21;
constexpr std::size_t RememberedLineLength = 512;
constexpr char CrashMarkerSuffix[] = ".crash";

// The newest main-log lines, written under LinesMutex, read by the handler without it. A slot being rewritten has
// length 0 meanwhile, so a handler interrupting the writer skips it instead of reading half of it.
struct RememberedLine
{
    std::array<char16_t, RememberedLineLength> units{};
    std::atomic<std::size_t> length{0};
};

// next counts every line ever remembered, and slot next % RememberedLines is the one written next,
// so the ring holds the newest 21 lines.
struct LineRing
{
    std::array<RememberedLine, RememberedLines> lines{};
    std::atomic<std::size_t> next{0};
};

// Only RememberLogLine takes this lock; the fatal handler reads the ring without it.
std::mutex LinesMutex;
LineRing RecentLines;

using detail::ModuleRange;
using detail::ModuleTable;
using detail::SafeWriter;

// This is a linear scan over the used entries with end exclusive; the first range containing the
// address wins, and nullptr means no module.
const ModuleRange *ModuleOf(const ModuleTable &table, std::uintptr_t address)
{
    for (std::size_t i = 0; i < table.count; ++i) {
        if (address >= table.modules[i].start && address < table.modules[i].end)
            return &table.modules[i];
    }
    return nullptr;
}

// Returns the module's file offset (address minus bias), or the raw address when there is no table
// or no module holds it.
std::uintptr_t OffsetOf(const ModuleTable *table, std::uintptr_t address)
{
    const ModuleRange *module = table != nullptr ? ModuleOf(*table, address) : nullptr;
    return module != nullptr ? address - module->bias : address;
}

// "(offset){module}", as StackFrameText renders a frame that has no symbols.
void WriteFrame(SafeWriter &out, const ModuleTable *table, std::uintptr_t address)
{
    const ModuleRange *module = table != nullptr ? ModuleOf(*table, address) : nullptr;
    out.Ascii("(");
    out.Digits(module != nullptr ? address - module->bias : address, 8, 16);
    out.Ascii("){");
    if (module != nullptr)
        out.Units(module->name.data(), module->nameLength);
    else
        out.Ascii("?");
    out.Ascii("}");
    out.EndLine();
}

void WriteStack(SafeWriter &out, const detail::FatalError &error)
{
    for (int i = 0; i < error.frameCount; ++i)
        WriteFrame(out, error.modules, reinterpret_cast<std::uintptr_t>(error.frames[i]));
}

// Local date and time as "YYYY-MM-DD HH:MM:SS": the user's formats cannot be asked for here.
void WriteMoment(SafeWriter &out, long long local)
{
    // Floor division for times before 1970. For example, local -1 gives days 0 and secondOfDay -1,
    // which are corrected to days -1 and 86399, so the result is 1969-12-31 23:59:59.
    long long days = local / SecondsPerDay;
    long long secondOfDay = local % SecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += SecondsPerDay;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    // Days are shifted to count from 0000-03-01 and split into 400-year eras of 146097 days. For
    // example, local 0 gives days 719468, era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306;
    // monthIndex 10 then yields January 1, and the year is 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, so February's leap day falls at the end of the year; indexes 10 and
    // 11 are January and February, which belong to the following civil year.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.Digits(static_cast<unsigned long long>(year), 4);
    out.Ascii("-");
    out.Digits(static_cast<unsigned long long>(month), 2);
    out.Ascii("-");
    out.Digits(static_cast<unsigned long long>(day), 2);
    out.Ascii(" ");
    out.Digits(static_cast<unsigned long long>(secondOfDay / 3600), 2);
    out.Ascii(":");
    out.Digits(static_cast<unsigned long long>(secondOfDay / 60 % 60), 2);
    out.Ascii(":");
    out.Digits(static_cast<unsigned long long>(secondOfDay % 60), 2);
}

// "Last log entries:" and the remembered lines, oldest first.
void WriteLastLogLines(SafeWriter &out)
{
    out.Ascii("Last log entries:");
    out.EndLine();
    // next is read once. The loop covers at most the newest 21 indexes, oldest first, starting at
    // 0 while fewer lines have ever been remembered.
    const std::size_t next = RecentLines.next.load();
    for (std::size_t i = next > RememberedLines ? next - RememberedLines : 0; i < next; ++i) {
        const RememberedLine &line = RecentLines.lines[i % RememberedLines];
        // A length of 0 marks an empty slot or one RememberLogLine is rewriting, so it is skipped
        // rather than printed half-written.
        const std::size_t length = std::min(line.length.load(), RememberedLineLength);
        if (length == 0)
            continue;
        out.Units(line.units.data(), length);
        out.EndLine();
    }
}

} // namespace

namespace detail {

// When the table is full, the module is dropped and false is returned; its addresses then print as
// raw addresses with "?".
bool ModuleTable::Add(std::uintptr_t start, std::uintptr_t end, std::uintptr_t bias, std::u16string_view fileName)
{
    if (count == modules.size())
        return false;
    ModuleRange &module = modules[count++];
    module.start = start;
    module.end = end;
    module.bias = bias;
    module.nameLength = std::min(fileName.size(), MaxModuleName);
    std::copy_n(fileName.begin(), module.nameLength, module.name.begin());
    return true;
}

// The buffer is flushed before a byte would overflow it, so the sink receives chunks of at most
// BufferSize bytes.
void SafeWriter::Bytes(const char *bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (m_used == m_buffer.size())
            Flush();
        m_buffer[m_used++] = bytes[i];
    }
}

void SafeWriter::Unit(char16_t unit)
{
    // The low byte comes first, which is what makes the output UTF-16LE.
    const char pair[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    Bytes(pair, 2);
}

void SafeWriter::Ascii(const char *text)
{
    for (; *text != '\0'; ++text)
        Unit(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

void SafeWriter::Units(const char16_t *units, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        Unit(units[i]);
}

// For example, Digits(0x1A2B4, 8, 16) writes "0001A2B4". width only pads and never truncates, and
// the 32-entry array caps the number of digits.
void SafeWriter::Digits(unsigned long long value, int width, int base)
{
    static constexpr char DigitChars[] = "0123456789ABCDEF";
    std::array<char, 32> reversed{};
    std::size_t count = 0;
    do {
        reversed[count++] = DigitChars[value % static_cast<unsigned long long>(base)];
        value /= static_cast<unsigned long long>(base);
    } while (value != 0 && count < reversed.size());
    while (count < static_cast<std::size_t>(width) && count < reversed.size())
        reversed[count++] = '0';
    while (count > 0)
        Unit(static_cast<char16_t>(reversed[--count]));
}

// m_used is reset even when the sink takes fewer bytes, so a failing sink loses text instead of
// stalling the handler.
void SafeWriter::Flush()
{
    if (m_used > 0)
        m_sink(m_context, m_buffer.data(), m_used);
    m_used = 0;
}

void WriteErrorLogEntry(SafeWriter &out, const FatalError &error, bool startsFile)
{
    if (startsFile)
        out.Bytes("\xFF\xFE", 2);
    WriteMoment(out, error.localSeconds);
    out.Ascii(" Exception ");
    out.Ascii(error.name);
    out.Ascii(" occured at address ");
    // Uses the fault address when known, otherwise the first frame; with neither, it writes 0.
    const std::uintptr_t fault = error.faultAddress != 0 || error.frameCount == 0
                                     ? error.faultAddress
                                     : reinterpret_cast<std::uintptr_t>(error.frames[0]);
    out.Digits(OffsetOf(error.modules, fault), 8, 16);
    out.EndLine();
    out.Ascii("Message: ");
    out.Ascii(error.message);
    out.EndLine();
    WriteLastLogLines(out);
    out.Ascii("Call stack: ");
    out.EndLine();
    WriteStack(out, error);
    for (int line = 0; line < 2; ++line) {
        for (int i = 0; i < SeparatorLength; ++i)
            out.Ascii("=");
        out.EndLine();
    }
}

void WriteGlobalErrorFile(SafeWriter &out, const FatalError &error)
{
    out.Bytes("\xFF\xFE", 2);
    WriteMoment(out, error.localSeconds);
    out.Ascii(": ");
    out.Ascii(error.message);
    out.EndLine();
    WriteStack(out, error);
}

// Digits are collected lowest first and copied in reverse, then a newline is added. For example,
// 1234 gives "1234\n" and returns 5. At most 31 digits are kept, so the newline always fits.
std::size_t CrashMarkerText(unsigned long long entryStart, std::array<char, 32> &text)
{
    std::array<char, 32> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + entryStart % 10);
        entryStart /= 10;
    } while (entryStart != 0 && count < digits.size() - 1);
    for (std::size_t i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = '\n';
    return count + 1;
}

// Returns 0 both for a match at index 0 and for no match, so the caller then keeps the whole
// stack.
int FirstFrameAt(void *const *frames, int count, std::uintptr_t address)
{
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == address)
            return i;
    }
    return 0;
}

} // namespace detail

// The suffix is appended to the full file name, so "errors.log" becomes "errors.log.crash".
std::filesystem::path CrashMarkerFile(const std::filesystem::path &errorLog)
{
    std::filesystem::path marker = errorLog;
    marker += CrashMarkerSuffix;
    return marker;
}

void RememberLogLine(std::u16string_view line)
{
    std::lock_guard lock(LinesMutex);
    const std::size_t index = RecentLines.next.load();
    RememberedLine &slot = RecentLines.lines[index % RememberedLines];
    // Zeroing the length first hides the slot from a handler that reads it during the copy.
    slot.length.store(0);
    // Keeps the copy between the two stores even for a handler that interrupts this very thread.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::size_t length = std::min(line.size(), RememberedLineLength);
    std::copy_n(line.begin(), length, slot.units.begin());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.length.store(length);
    // next advances only after the slot is complete, so WriteLastLogLines never counts a slot
    // still being filled.
    RecentLines.next.store(index + 1);
}

} // namespace corvane::platform
