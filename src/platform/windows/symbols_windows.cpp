// Code addresses to module, procedure, line and source file on Windows. The module and the offset come from the
// loader and the module's PE header; procedure and source from dbghelp.dll, which reads the DWARF that MinGW-w64
// writes into the image. dbghelp is loaded when the first address is located, so a system without it still
// places every address by module and offset. dbghelp is not thread-safe: one mutex guards every call into it.

#include "platform/exceptions.h"

#include "platform/textfile.h"
#include "platform/windows/pe_image.h"
#include "platform/windows/win32_text.h"

#include <dbghelp.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace corvane::platform {

namespace {

// The longest procedure name asked for; longer ones come back cut.
constexpr std::size_t MaxSymbolName = 1024;

// The functions of dbghelp this file uses, from the library loaded at run time.
struct DbgHelp
{
    decltype(&::SymSetOptions) setOptions = nullptr;
    decltype(&::SymInitializeW) initialize = nullptr;
    decltype(&::SymCleanup) cleanup = nullptr;
    decltype(&::SymLoadModuleExW) loadModule = nullptr;
    decltype(&::SymUnloadModule64) unloadModule = nullptr;
    decltype(&::SymFromAddrW) fromAddress = nullptr;
    decltype(&::SymGetLineFromAddrW64) lineFromAddress = nullptr;

    /// The library's functions, or nothing when it or one of them cannot be found. Loaded once, never freed.
    static const DbgHelp *Load()
    {
        static const DbgHelp *const loaded = []() -> const DbgHelp * {
            const HMODULE library = ::LoadLibraryW(L"dbghelp.dll");
            if (library == nullptr)
                return nullptr;
            auto *functions = new DbgHelp;
            bool complete = true;
            const auto resolve = [library, &complete](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
                complete = complete && function != nullptr;
            };
            resolve(functions->setOptions, "SymSetOptions");
            resolve(functions->initialize, "SymInitializeW");
            resolve(functions->cleanup, "SymCleanup");
            resolve(functions->loadModule, "SymLoadModuleExW");
            resolve(functions->unloadModule, "SymUnloadModule64");
            resolve(functions->fromAddress, "SymFromAddrW");
            resolve(functions->lineFromAddress, "SymGetLineFromAddrW64");
            if (!complete) {
                delete functions;
                return nullptr;
            }
            functions->setOptions(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
            return functions;
        }();
        return loaded;
    }
};

std::mutex DbgHelpMutex;

// Fills in the procedure and source of the code at lookup, an address as dbghelp has the module placed, and
// fileLookup the same address as the module's file counts it. The procedure comes from the image's own symbol
// table, whose names are whole ("ns::Class::Method"); dbghelp names a function by its DWARF name alone
// ("Method"), and is asked only for modules without a table (the system's DLLs, by their exports). Without dbg
// there are no source lines. Under DbgHelpMutex.
void DescribeCode(const DbgHelp *dbg, HANDLE session, DWORD64 lookup,
                  const std::vector<windows::FunctionSymbol> &symbols, std::uintptr_t fileLookup,
                  CodeLocation &location)
{
    if (const windows::FunctionSymbol *symbol = windows::FunctionAt(symbols, fileLookup))
        location.procedure = DemangledName(symbol->name);
    if (dbg == nullptr)
        return;
    if (location.procedure.empty()) {
        alignas(SYMBOL_INFOW) std::array<char, sizeof(SYMBOL_INFOW) + MaxSymbolName * sizeof(wchar_t)> storage{};
        auto *symbol = reinterpret_cast<SYMBOL_INFOW *>(storage.data());
        symbol->SizeOfStruct = sizeof(SYMBOL_INFOW);
        symbol->MaxNameLen = MaxSymbolName;
        DWORD64 displacement = 0;
        if (dbg->fromAddress(session, lookup, &displacement, symbol) && symbol->NameLen > 0)
            location.procedure =
                windows::Utf16(std::wstring_view(symbol->Name, std::min<ULONG>(symbol->NameLen, MaxSymbolName)));
    }

    IMAGEHLP_LINEW64 line{};
    line.SizeOfStruct = sizeof(line);
    DWORD lineDisplacement = 0;
    if (dbg->lineFromAddress(session, lookup, &lineDisplacement, &line) && line.FileName != nullptr &&
        line.LineNumber > 0) {
        location.file = std::filesystem::path(std::wstring(line.FileName));
        location.line = static_cast<int>(line.LineNumber);
    }
}

// dbghelp's session for this process, with each module loaded into it when an address in it is first located.
class ProcessSymbols
{
public:
    CodeLocation Locate(std::uintptr_t address, bool returnAddress)
    {
        CodeLocation location;
        location.offset = address;
        const std::uintptr_t lookup = returnAddress && address > 0 ? address - 1 : address;
        HMODULE module = nullptr;
        if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCWSTR>(lookup), &module))
            return location;
        const std::optional<std::filesystem::path> file = windows::ModuleFile(module);
        if (!file)
            return location;

        std::lock_guard lock(DbgHelpMutex);
        // Reading the image base from the file and loading the debug information are done once per module; a
        // module unloaded since and another loaded at the same place are told apart by their files.
        const auto start = reinterpret_cast<std::uintptr_t>(module);
        auto known = m_modules.find(start);
        if (known == m_modules.end() || known->second.image.file != *file) {
            std::optional<windows::LoadedImage> image = windows::ImageOf(module);
            if (!image)
                return location;
            if (known != m_modules.end()) {
                if (known->second.loaded)
                    m_dbg->unloadModule(::GetCurrentProcess(), start);
                m_modules.erase(known);
            }
            const bool loaded = Load(*image);
            std::vector<windows::FunctionSymbol> symbols = windows::FunctionSymbols(image->file);
            known = m_modules.emplace(start, KnownModule{std::move(*image), std::move(symbols), loaded}).first;
        }
        const windows::LoadedImage &image = known->second.image;
        location.module = windows::Utf16(image.file.filename().native());
        location.offset = address - image.bias;
        DescribeCode(known->second.loaded ? m_dbg : nullptr, ::GetCurrentProcess(), lookup, known->second.symbols,
                     lookup - image.bias, location);
        return location;
    }

private:
    struct KnownModule
    {
        windows::LoadedImage image;
        std::vector<windows::FunctionSymbol> symbols;
        /// Whether dbghelp holds the module's debug information.
        bool loaded = false;
    };

    // Loads a module's debug information into the session; false without dbghelp or when it cannot be read.
    // Under DbgHelpMutex.
    bool Load(const windows::LoadedImage &image)
    {
        if (!m_started) {
            m_started = true;
            const DbgHelp *dbg = DbgHelp::Load();
            // No search path and no invasion: each module is loaded by its own file when needed.
            if (dbg != nullptr && dbg->initialize(::GetCurrentProcess(), nullptr, FALSE))
                m_dbg = dbg;
        }
        if (m_dbg == nullptr)
            return false;
        // A module dbghelp holds already answers 0 and leaves the error at ERROR_SUCCESS.
        ::SetLastError(ERROR_SUCCESS);
        return m_dbg->loadModule(::GetCurrentProcess(), nullptr, image.file.c_str(), nullptr, image.start,
                                 static_cast<DWORD>(image.end - image.start), nullptr, 0) != 0 ||
               ::GetLastError() == ERROR_SUCCESS;
    }

    bool m_started = false;
    const DbgHelp *m_dbg = nullptr;
    std::map<std::uintptr_t, KnownModule> m_modules;
};

ProcessSymbols &Symbols()
{
    // Never destroyed: a thread may still symbolise a stack while the process ends.
    static ProcessSymbols *const symbols = new ProcessSymbols;
    return *symbols;
}

} // namespace

CodeLocation LocateCodeAddress(std::uintptr_t address, bool returnAddress)
{
    return Symbols().Locate(address, returnAddress);
}

std::optional<std::filesystem::path> LoadedModuleFile(std::u16string_view fileName)
{
    // A name without a dot would be taken as a DLL's; a path is no file name.
    if (fileName.empty() || fileName.find(u'.') == std::u16string_view::npos ||
        fileName.find_first_of(u"\\/") != std::u16string_view::npos)
        return std::nullopt;
    const HMODULE module = ::GetModuleHandleW(windows::Wide(fileName).c_str());
    if (module == nullptr)
        return std::nullopt;
    std::optional<std::filesystem::path> file = windows::ModuleFile(module);
    // The loader matches names case-insensitively, as the file system does.
    if (!file || ::lstrcmpiW(file->filename().c_str(), windows::Wide(fileName).c_str()) != 0)
        return std::nullopt;
    return file;
}

std::vector<CodeLocation> LocateInModuleFile(const std::filesystem::path &file,
                                             const std::vector<ModuleAddress> &addresses)
{
    std::vector<CodeLocation> locations;
    locations.reserve(addresses.size());
    for (const ModuleAddress &address : addresses) {
        CodeLocation location;
        location.module = windows::Utf16(file.filename().native());
        location.offset = address.offset;
        locations.push_back(std::move(location));
    }
    const std::optional<std::uintptr_t> imageBase = windows::PreferredImageBase(file);
    if (addresses.empty() || !imageBase)
        return locations;
    const std::vector<windows::FunctionSymbol> symbols = windows::FunctionSymbols(file);
    const auto lookupOf = [](const ModuleAddress &address) {
        return address.offset - (address.returnAddress && address.offset > 0 ? 1 : 0);
    };
    std::lock_guard lock(DbgHelpMutex);
    const DbgHelp *dbg = DbgHelp::Load();
    // A session of its own, apart from the running process: dbghelp takes any unique value as its handle. The
    // file is placed at the base its header asks for, where the offsets count from.
    static const char sessionTag = 0;
    const auto session = reinterpret_cast<HANDLE>(const_cast<char *>(&sessionTag));
    if (dbg != nullptr && !dbg->initialize(session, nullptr, FALSE))
        dbg = nullptr;
    if (dbg != nullptr && dbg->loadModule(session, nullptr, file.c_str(), nullptr, *imageBase, 0, nullptr, 0) == 0) {
        dbg->cleanup(session);
        dbg = nullptr;
    }
    for (std::size_t i = 0; i < addresses.size(); ++i)
        DescribeCode(dbg, session, lookupOf(addresses[i]), symbols, lookupOf(addresses[i]), locations[i]);
    if (dbg != nullptr)
        dbg->cleanup(session);
    return locations;
}

} // namespace corvane::platform
