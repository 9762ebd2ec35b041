// What only the Windows backend of the exceptions interface has to get right: code addresses as offsets of the
// modules' files (what a record of a crash carries to the next start), the modules found by their file names, and
// the files the unhandled-exception filter and abort() leave, from a probe process that crashes.
#include "platform/exceptions.h"

#include "platform/textfile.h"
#include "platform/windows/child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each UTF-16 code unit becomes one char by plain conversion, so the result equals the text only
// where it is ASCII, which holds for the names and log lines these tests compare.
std::string Narrow(const std::u16string &text)
{
    return {text.begin(), text.end()};
}

fs::path OwnProgram()
{
    // GetModuleFileNameW with a null module gives the path of the running executable, cut to
    // MAX_PATH characters.
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self);
}

// A folder of its own under the temporary folder, removed with the fixture.
class ScratchFolder
{
public:
    // The process id in the name keeps runs in parallel processes apart, and the remove_all first
    // clears what an earlier run with the same id left behind.
    explicit ScratchFolder(const std::wstring &name)
        : m_path(fs::temp_directory_path() / (L"corvane " + name + L" " + std::to_wstring(::GetCurrentProcessId())))
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path &Path() const { return m_path; }

private:
    fs::path m_path;
};

// noinline keeps ThrowHere a frame of its own, so the stack's top lies in a procedure named
// ThrowHere and the next frame lies in the test body.
[[gnu::noinline]] void ThrowHere(int &throwLine)
{
    // Records the line number of the throw statement just below, which the lookup of the stack's
    // top must report.
    throwLine = __LINE__ + 1;
    throw std::length_error("from the test");
}

// Checks a caught throw against two lookups: in the running process and in the program's file by
// offset.
TEST(ExceptionsWindows, ThrowIsPlacedInThisProgramsFileByOffset)
{
    // Setup runs as hooks, then notifier, then stack tracking, all before the throw; after the
    // catch, the stack is read and the setup is undone in reverse order.
    ASSERT_TRUE(InstallExceptionHooks());
    std::uintptr_t raiseAddress = 0;
    const int id =
        AddExceptionNotifier([&raiseAddress](const ThrownException &thrown) { raiseAddress = thrown.raiseAddress; });
    StartStackTracking();
    int throwLine = 0;
    try {
        ThrowHere(throwLine);
    } catch (const std::length_error &) {
    }
    const std::optional<std::vector<std::uintptr_t>> stack = LastExceptionStack();
    StopStackTracking();
    RemoveExceptionNotifier(id);
    RemoveExceptionHooks();

    ASSERT_TRUE(stack.has_value());
    // At least two frames: the throw itself and the test body that called ThrowHere.
    ASSERT_GE(stack->size(), 2u);
    EXPECT_EQ(stack->front(), raiseAddress) << "the stack starts at the throw the hook reported";
    const CodeLocation top = LocateCodeAddress(stack->front());
    const CodeLocation caller = LocateCodeAddress((*stack)[1]);
    // Modules are compared by file name alone, not by full path.
    const std::u16string programName = OwnProgram().filename().u16string();
    EXPECT_EQ(top.module, programName);
    EXPECT_THAT(Narrow(top.procedure), HasSubstr("ThrowHere"));
    EXPECT_EQ(top.line, throwLine);
    EXPECT_EQ(top.file.filename(), "exceptions_test.cpp");
    EXPECT_THAT(Narrow(caller.procedure), HasSubstr("ThrowIsPlacedInThisProgramsFileByOffset"));

    // What the next start does with a record: the same offsets, looked up in the file, name the same places.
    const std::optional<fs::path> file = LoadedModuleFile(programName);
    ASSERT_TRUE(file.has_value());
    // The two offsets from the live lookup, both passed with the flag set, must resolve to the
    // same procedures, lines and file when read from the program's file.
    const std::vector<CodeLocation> fromFile = LocateInModuleFile(*file, {{top.offset, true}, {caller.offset, true}});
    ASSERT_EQ(fromFile.size(), 2u);
    EXPECT_EQ(fromFile[0].procedure, top.procedure);
    EXPECT_EQ(fromFile[0].line, top.line);
    EXPECT_EQ(fromFile[0].file, top.file);
    EXPECT_EQ(fromFile[1].procedure, caller.procedure);
    EXPECT_EQ(fromFile[1].line, caller.line);
}

// Only a loaded module's exact file name finds it, and the result is its full path.
TEST(ExceptionsWindows, LoadedModulesAreFoundByTheirFileNamesOnly)
{
    const fs::path program = OwnProgram();
    struct Case
    {
        std::u16string name;
        std::optional<fs::path> file;
    };
    // The program's own file name finds the program; an unknown name, the empty string, the bare
    // stem and a full path each find nothing.
    const std::vector<Case> cases{
        {program.filename().u16string(), program},
        {u"no-such-module.dll", std::nullopt},
        {u"", std::nullopt},
        // The loader would take a name without an extension for a DLL's.
        {program.stem().u16string(), std::nullopt},
        // A path is no module's file name.
        {program.u16string(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::optional<fs::path> found = LoadedModuleFile(c.name);
        // Presence must agree before the paths are compared.
        ASSERT_EQ(found.has_value(), c.file.has_value());
        if (found) {
            // fs::equivalent compares the files themselves, so two spellings of one path still
            // match.
            EXPECT_TRUE(fs::equivalent(*found, *c.file));
        }
    }
    // The file system ignores case, and so does the loader.
    const std::optional<fs::path> system = LoadedModuleFile(u"NTDLL.DLL");
    ASSERT_TRUE(system.has_value());
    EXPECT_TRUE(fs::exists(*system));
}

// A file that is no program image still yields one location per offset, carrying only the module's
// name and the offset.
TEST(ExceptionsWindows, AFileThatIsNoImageGivesOnlyItsNameAndTheOffsets)
{
    const ScratchFolder folder(L"no image");
    const fs::path file = folder.Path() / L"notes.exe";
    TextFile text = Tnt_AssignFileW(file, true, true);
    Tnt_WriteLnW(text, u"not a program");
    ASSERT_TRUE(text.Close());
    // A large offset with the flag set and a small one without it; both come back unchanged.
    const std::vector<CodeLocation> located = LocateInModuleFile(file, {{0x140001000, true}, {0x20, false}});
    ASSERT_EQ(located.size(), 2u);
    EXPECT_EQ(located[0].module, u"notes.exe");
    EXPECT_EQ(located[0].offset, 0x140001000u);
    EXPECT_EQ(located[1].offset, 0x20u);
    for (const CodeLocation &location : located) {
        EXPECT_TRUE(location.procedure.empty());
        EXPECT_FALSE(location.HasSource());
    }
}

// SetUnhandledExceptionFilter returns the filter it replaces, so setting null and putting the
// result back reads the current filter and leaves it in place.
LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter()
{
    const LPTOP_LEVEL_EXCEPTION_FILTER current = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(current);
    return current;
}

using SignalHandler = void (*)(int);

SignalHandler CurrentAbortHandler()
{
    // std::signal returns the handler it replaces, so the same swap-and-restore reads the SIGABRT
    // handler.
    const SignalHandler current = std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGABRT, current);
    return current;
}

// Installations are counted: after two installs, one removal leaves the handlers in place, and the
// second removal brings back the ones from before.
TEST(ExceptionsWindows, FatalHandlersAreCountedAndThePreviousOnesComeBack)
{
    const LPTOP_LEVEL_EXCEPTION_FILTER filterBefore = CurrentFilter();
    const SignalHandler abortBefore = CurrentAbortHandler();
    ASSERT_TRUE(InstallFatalSignalHandlers());
    ASSERT_TRUE(InstallFatalSignalHandlers());
    const LPTOP_LEVEL_EXCEPTION_FILTER filterDuring = CurrentFilter();
    EXPECT_NE(filterDuring, filterBefore);
    EXPECT_NE(CurrentAbortHandler(), abortBefore);
    RemoveFatalSignalHandlers();
    EXPECT_EQ(CurrentFilter(), filterDuring) << "one installation is still there";
    RemoveFatalSignalHandlers();
    EXPECT_EQ(CurrentFilter(), filterBefore);
    EXPECT_EQ(CurrentAbortHandler(), abortBefore);
}

// ---- Crashes, each in a probe process ----

struct Crash
{
    // The probe's first argument; with its dashes removed it also names the test case.
    const char *kind;
    // The exit status the probe must end with.
    DWORD exitCode;
    // The signal name the log header must carry.
    const char *name;
    // The text after "Message: " in the log and after the time stamp in the global file.
    const char *message;
    // The procedure the first frame lies in, where the crash happens in one of the probe's own.
    const char *procedure;
};

// The exit status of the probe beside this program, or nothing when it did not run; the two paths
// are quoted because the scratch folder's name contains blanks.
std::optional<DWORD> RunProbe(const Crash &crash, const fs::path &errorLog, const fs::path &globalFile)
{
    const fs::path probe = OwnProgram().parent_path() / CORVANE_EXCEPTIONS_PROBE_W;
    return test::RunToEnd(probe.native(), std::wstring(crash.kind, crash.kind + strlen(crash.kind)) + L" \"" +
                                              errorLog.native() + L"\" \"" + globalFile.native() + L"\"");
}

std::vector<std::string> NarrowLines(const std::string &bytes)
{
    // DecodeText reads the bytes as text, here UTF-16 marked by the FF FE prefix, and each line is
    // then narrowed to ASCII.
    std::vector<std::string> lines;
    for (const std::u16string &line : SplitLines(DecodeText(bytes)))
        lines.push_back(Narrow(line));
    return lines;
}

class FatalErrorTest : public ::testing::TestWithParam<Crash>
{};

TEST_P(FatalErrorTest, CrashLeavesTheEntryTheMarkerAndTheGlobalFile)
{
    const Crash crash = GetParam();
    // One folder per kind of crash, so the cases do not share a log.
    const ScratchFolder folder(std::wstring(L"crash ") + std::wstring(crash.kind, crash.kind + strlen(crash.kind)));
    // The log's folder does not exist yet; the log that is there already keeps its lines before the entry.
    const fs::path errorLog = folder.Path() / L"logs" / L"error.log";
    const fs::path globalFile = folder.Path() / L"global error.txt";
    fs::create_directories(errorLog.parent_path());
    {
        TextFile earlier = Tnt_AssignFileW(errorLog, true, true);
        Tnt_WriteLnW(earlier, u"an earlier entry");
        ASSERT_TRUE(earlier.Close());
    }
    // The byte offset at which the crash entry must begin.
    const std::uintmax_t earlierSize = fs::file_size(errorLog);

    EXPECT_EQ(RunProbe(crash, errorLog, globalFile), crash.exitCode) << "the process ends with the fault's code";

    const std::optional<std::string> marker = ReadFileBytes(CrashMarkerFile(errorLog));
    ASSERT_TRUE(marker.has_value()) << "no crash marker";
    // The marker holds the decimal byte offset and a newline: an earlier file of 34 bytes gives
    // "34\n".
    EXPECT_EQ(*marker, std::to_string(earlierSize) + "\n") << "the marker names where the entry begins";

    const std::optional<std::string> log = ReadFileBytes(errorLog);
    ASSERT_TRUE(log.has_value());
    ASSERT_GT(log->size(), earlierSize);
    // The log starts with the UTF-16 little-endian byte-order mark.
    EXPECT_EQ(log->substr(0, 2), "\xFF\xFE");
    // The entry alone carries no mark, so one is put in front for DecodeText to read it as UTF-16
    // as well.
    const std::vector<std::string> entry = NarrowLines(std::string("\xFF\xFE", 2) + log->substr(earlierSize));
    // Nine lines at least: the header, the message, the heading, two remembered lines, "Call
    // stack: ", one frame or more, and two separator lines.
    ASSERT_GE(entry.size(), 9u);
    // A time stamp, the signal name, and the fault's address as eight or more upper-case hex
    // digits, captured as place[1].
    const std::regex header(std::string(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Exception )") + crash.name +
                            " occured at address ([0-9A-F]{8,})$");
    std::smatch place;
    ASSERT_TRUE(std::regex_match(entry[0], place, header)) << entry[0];
    EXPECT_EQ(entry[1], std::string("Message: ") + crash.message);
    EXPECT_EQ(entry[2], "Last log entries:");
    EXPECT_EQ(entry[3], "first remembered line");
    EXPECT_EQ(entry[4], "second remembered line");
    EXPECT_EQ(entry[5], "Call stack: ");
    // A frame reads "(HEX){module}".
    const std::regex frameLine(R"(^\(([0-9A-F]{8,})\)\{(.+)\}$)");
    // The frames lie between "Call stack: " at index 5 and the two separator lines at the end.
    const std::vector<std::string> frames(entry.begin() + 6, entry.end() - 2);
    ASSERT_FALSE(frames.empty());
    for (const std::string &frame : frames)
        EXPECT_TRUE(std::regex_match(frame, frameLine)) << frame;
    EXPECT_EQ(std::vector<std::string>(entry.end() - 2, entry.end()),
              std::vector<std::string>(2, std::string(40, '=')));
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const std::string &frame) {
        return frame.ends_with("){exceptions_probe.exe}");
    })) << "the probe's own frames are on the stack";

    // Only crashes that happen in one of the probe's own procedures are looked up by place.
    if (crash.procedure != nullptr) {
        // The fault's place, looked up in the probe's file as the next start would.
        EXPECT_EQ(frames[0], "(" + place[1].str() + "){exceptions_probe.exe}") << "the stack starts at the fault";
        const fs::path probe = OwnProgram().parent_path() / CORVANE_EXCEPTIONS_PROBE_W;
        const std::vector<CodeLocation> located =
            LocateInModuleFile(probe, {{std::stoull(place[1].str(), nullptr, 16), false}});
        ASSERT_EQ(located.size(), 1u);
        EXPECT_THAT(Narrow(located[0].procedure), HasSubstr(crash.procedure));
        EXPECT_EQ(located[0].file.filename(), "exceptions_probe.cpp");
    }

    const std::optional<std::string> global = ReadFileBytes(globalFile);
    ASSERT_TRUE(global.has_value()) << "no global error file";
    EXPECT_EQ(global->substr(0, 2), "\xFF\xFE");
    const std::vector<std::string> globalLines = NarrowLines(*global);
    // The global file holds one header line followed by the log's frames in the same order.
    ASSERT_EQ(globalLines.size(), frames.size() + 1);
    EXPECT_TRUE(std::regex_match(globalLines[0],
                                 std::regex(std::string(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: )") + crash.message + "$")))
        << globalLines[0];
    EXPECT_EQ(std::vector<std::string>(globalLines.begin() + 1, globalLines.end()), frames);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FatalErrorTest,
    ::testing::Values(
        Crash{"access-violation", EXCEPTION_ACCESS_VIOLATION, "SIGSEGV", "Access violation", "WriteToUnmappedMemory"},
        Crash{"divide-by-zero", EXCEPTION_INT_DIVIDE_BY_ZERO, "SIGFPE", "Integer division by zero", "DivideByZero"},
        Crash{"illegal-instruction", EXCEPTION_ILLEGAL_INSTRUCTION, "SIGILL", "Illegal instruction", "wmain"},
        // The overflow may fault in the compiler's stack probe, which is not the probe's own code.
        Crash{"stack-overflow", EXCEPTION_STACK_OVERFLOW, "SIGSEGV", "Stack overflow", nullptr},
        // abort() raises SIGABRT in the C runtime, which ends the process with status 3.
        Crash{"abort", 3, "SIGABRT", "Aborted", nullptr},
        // std::terminate() ends in abort().
        Crash{"uncaught", 3, "SIGABRT", "Aborted", nullptr}),
    [](const ::testing::TestParamInfo<Crash> &info) {
        // gtest names allow only letters, digits and underscores, so "access-violation" becomes
        // "accessviolation".
        std::string name = info.param.kind;
        std::erase(name, '-');
        return name;
    });

} // namespace
} // namespace corvane::platform
