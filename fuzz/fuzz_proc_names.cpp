// Process names from /proc: a process directory with any executable link, stat line and command line (each
// present or not) is listed or skipped without fault, and a name taken from the link is a file name, never a path.
// A link into an anonymous memory file ("/memfd:...") names no program: such a process is named as one without a
// readable link is, from its stat line and command line.
#include "fuzz_support.h"

#include "platform/processes.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {
namespace {

constexpr std::int64_t Pid = 4242;
// A link target is a path the system accepts: no NUL, shorter than PATH_MAX.
constexpr std::size_t MaxLinkLength = PATH_MAX - 1;
// Head of stat and cmdline that the lister reads, and some more.
constexpr std::size_t MaxFileLength = 2 * PATH_MAX;
constexpr std::string_view DeletedSuffix = " (deleted)";
constexpr std::string_view AnonymousFilePrefix = "/memfd:";

struct Entry
{
    bool hasExe = false;
    std::string exe;
    bool hasStat = false;
    std::string stat;
    bool hasCmdline = false;
    std::string cmdline;
};

Entry Consume(FuzzedDataProvider &input)
{
    Entry entry;
    entry.hasExe = input.ConsumeBool();
    entry.hasStat = input.ConsumeBool();
    entry.hasCmdline = input.ConsumeBool();
    entry.exe = input.ConsumeRandomLengthString(MaxLinkLength);
    entry.exe = entry.exe.substr(0, entry.exe.find('\0'));
    entry.stat = input.ConsumeRandomLengthString(MaxFileLength);
    entry.cmdline = input.ConsumeRemainingBytesAsString().substr(0, MaxFileLength);
    return entry;
}

void Build(const std::filesystem::path &root, const Entry &entry)
{
    const std::filesystem::path process = root / std::to_string(Pid);
    std::error_code ignored;
    std::filesystem::remove_all(process, ignored);
    std::filesystem::create_directories(process);
    if (entry.hasExe && !entry.exe.empty())
        std::filesystem::create_symlink(entry.exe, process / "exe");
    if (entry.hasStat)
        WriteBytes(process / "stat", entry.stat);
    if (entry.hasCmdline)
        WriteBytes(process / "cmdline", entry.cmdline);
}

// Whether the lister takes the process's name from its executable link.
bool NamedByLink(const Entry &entry)
{
    if (!entry.hasExe || entry.exe.empty())
        return false;
    std::string_view target = entry.exe;
    if (target.ends_with(DeletedSuffix))
        target.remove_suffix(DeletedSuffix.size());
    return !target.starts_with(AnonymousFilePrefix);
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const Entry entry = Consume(input);
    static const std::filesystem::path root = ScratchFolder() / "proc";
    Build(root, entry);

    const auto processes = platform::CreateProcessLister(root)->ListProcesses();
    if (!processes)
        Fail("a readable process folder gives no list");
    if (processes->size() > 1 || (!processes->empty() && processes->front().pid != Pid))
        Fail("the list names a process that is not there");
    const bool linked = NamedByLink(entry);
    if (linked && processes->empty())
        Fail("a process with an executable link is left out");
    if (!processes->empty()) {
        const QString name = QStringView(processes->front().name).toString();
        if (linked && name.contains(u'/'))
            Fail("a name taken from the executable link holds a folder", name);
    }
}

} // namespace corvane::fuzz
