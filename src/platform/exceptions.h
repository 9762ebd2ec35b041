#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// What the system can tell about exceptions: a hook told of every C++ exception at the moment it is thrown
// (on the throwing thread, before any handler runs, whether or not something catches it later), the call
// stack recorded at each throw, the mapping of code addresses to procedure, line and source file from the
// program's debug information, and the last words of a process hit by a fatal signal.
namespace corvane::platform {

/// One thrown exception as the hook sees it, before the exception leaves the throwing statement.
struct ThrownException
{
    /// The type of the thrown object.
    const std::type_info *type = nullptr;
    /// The thrown object itself, fully constructed.
    void *object = nullptr;
    /// The return address of the throw, inside the code that raised the exception.
    std::uintptr_t raiseAddress = 0;
    /// Whether the system raised it (a fault); false where faults go to the fatal handlers instead, as they do on
    /// Linux and Windows (see InstallFatalSignalHandlers).
    bool systemException = false;
};

/// Told of each thrown exception; a throw inside a notifier is not notified again.
using ExceptionNotifier = std::function<void(const ThrownException &)>;

/// Starts calling the notifiers at each throw (counted: each call needs one RemoveExceptionHooks); false if
/// the hook cannot forward throws on this system, and then it does not count.
bool InstallExceptionHooks();
/// Undoes one InstallExceptionHooks.
void RemoveExceptionHooks();
/// Adds a notifier; the result identifies it for RemoveExceptionNotifier.
int AddExceptionNotifier(ExceptionNotifier notifier);
/// Removes a notifier, waiting for calls of it that run on other threads to end.
void RemoveExceptionNotifier(int id);

/// Starts recording the call stack at each throw (counted, like the hooks).
void StartStackTracking();
/// Undoes one StartStackTracking.
void StopStackTracking();
/// The call stack of the current thread's last thrown exception, innermost first, starting at the throw;
/// nothing if that exception was thrown while no stack was being recorded, or none was thrown.
std::optional<std::vector<std::uintptr_t>> LastExceptionStack();

/// The demangled name of a type, as the source spells it ("std::runtime_error").
std::u16string TypeName(const std::type_info &type);
/// A symbol's name as the source spells it ("corvane::Run(int)"); one that is not mangled comes back as it is.
std::u16string DemangledName(std::string_view symbol);
/// The text of std::exception::what() when the thrown object is a std::exception; nothing otherwise.
std::optional<std::u16string> ExceptionMessage(const ThrownException &thrown);

/// What the loaded modules and their debug information say about one code address.
struct CodeLocation
{
    /// File name of the module holding the address; empty when no loaded module does.
    std::u16string module;
    /// The address as the module's file counts it (what addr2line takes); the address itself without a module.
    std::uintptr_t offset = 0;
    /// Demangled procedure name; empty when the module has no symbol for the address.
    std::u16string procedure;
    /// Source file; empty when the debug information has no line for the address.
    std::filesystem::path file;
    /// Source line; 0 when unknown.
    int line = 0;

    /// Whether the debug information placed the address in a source line.
    bool HasSource() const { return line > 0 && !file.empty(); }
};

/// Locates a code address; a return address (as every stack entry but a fault's is) is looked up one byte
/// back, inside its call.
CodeLocation LocateCodeAddress(std::uintptr_t address, bool returnAddress = true);
/// A code offset as at least eight upper-case hexadecimal digits ("0001A2B4").
std::u16string CodeOffsetText(std::uintptr_t offset);
/// One line of a rendered call stack: "(offset){module}", then the procedure, then " at line in file path".
std::u16string StackFrameText(const CodeLocation &location);
/// A recorded call stack as text, one line per frame.
std::vector<std::u16string> RenderStack(const std::vector<std::uintptr_t> &stack);

/// A code address as a record of another run gives it: an offset in a module's file.
struct ModuleAddress
{
    std::uintptr_t offset = 0;
    /// Whether it is a return address, looked up one byte back (every stack entry but a fault's).
    bool returnAddress = true;
};

/// The file of the module with that file name ("corvane-shutdown", "libc.so.6") as this process has it loaded;
/// nothing when none is.
std::optional<std::filesystem::path> LoadedModuleFile(std::u16string_view fileName);
/// Locates offsets of a module file from its debug information, apart from the running process (a crash record
/// of an earlier run): one answer per address, in order; each names only the file and offset where the file or
/// its debug information cannot be read.
std::vector<CodeLocation> LocateInModuleFile(const std::filesystem::path &file,
                                             const std::vector<ModuleAddress> &addresses);

/// Makes SIGSEGV, SIGABRT, SIGBUS and SIGFPE write the files set below and then end the process with the
/// signal's usual action (counted; false if the handlers could not be installed). After the error log's entry the
/// handler leaves CrashMarkerFile beside it, so the next start knows of the crash and where its entry begins. On
/// Windows an unhandled fault is named by the signal the C runtime maps it to and ends the process with its
/// exception code; abort() is SIGABRT.
bool InstallFatalSignalHandlers();
/// Makes a write beyond the file-size limit fail with EFBIG, so the writer cleans up and reports it, instead of
/// SIGXFSZ ending the process; for the whole process, from its start. Nothing to do where no such signal exists
/// (Windows).
void IgnoreFileSizeLimitSignal();
/// Undoes one InstallFatalSignalHandlers; the last one puts the previous handlers back.
void RemoveFatalSignalHandlers();
/// The error log that receives an entry at a fatal signal; empty for none.
void SetFatalSignalErrorLog(const std::filesystem::path &file);
/// The file a fatal signal leaves beside errorLog after writing its entry there: the entry's byte offset in the
/// error log as decimal digits and a line end ("<error log>.crash").
std::filesystem::path CrashMarkerFile(const std::filesystem::path &errorLog);
/// Keeps a line of the main log for the entry a fatal signal writes, which lists the last lines as the entry of
/// an exception does ("Last log entries:"); only the newest few are kept, each cut to a fixed length.
void RememberLogLine(std::u16string_view line);
/// The file rewritten with the signal and its call stack at a fatal signal; empty for none.
void SetFatalSignalGlobalErrorFile(const std::filesystem::path &file);

} // namespace corvane::platform
