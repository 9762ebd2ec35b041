// Code addresses to procedure, line and source file with elfutils' libdw: it reads the DWARF that g++ 12
// writes (version 5), finds separate debug files by build id or debug link, and falls back to the ELF
// symbol table where a module has no line information. libdw is opened at the first address to be located:
// a program that waits for hours without an exception never carries it, and one on a system without it still
// records every exception, placed by its code address.

#include "platform/exceptions.h"

#include "platform/textfile.h"

#include <dlfcn.h>
#include <link.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace corvane::platform {

namespace {

// The functions of libdw this file uses, from the library opened at run time.
struct LibDw
{
    decltype(&dwfl_begin) begin = nullptr;
    decltype(&dwfl_end) end = nullptr;
    decltype(&dwfl_addrmodule) addrmodule = nullptr;
    decltype(&dwfl_module_info) module_info = nullptr;
    decltype(&dwfl_module_getelf) module_getelf = nullptr;
    decltype(&dwfl_module_addrinfo) module_addrinfo = nullptr;
    decltype(&dwfl_module_getsrc) module_getsrc = nullptr;
    decltype(&dwfl_lineinfo) lineinfo = nullptr;
    decltype(&dwfl_report_begin) report_begin = nullptr;
    decltype(&dwfl_linux_proc_report) linux_proc_report = nullptr;
    decltype(&dwfl_report_end) report_end = nullptr;
    decltype(&dwfl_linux_proc_find_elf) linux_proc_find_elf = nullptr;
    decltype(&dwfl_standard_find_debuginfo) standard_find_debuginfo = nullptr;
    decltype(&dwfl_report_elf) report_elf = nullptr;

    /// The library's functions, or nothing when it or one of them cannot be found. Opened once, never closed.
    static const LibDw *Load()
    {
        static const LibDw *const loaded = []() -> const LibDw * {
            void *library = dlopen(CORVANE_LIBDW_SONAME, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return nullptr;
            auto *functions = new LibDw;
            bool complete = true;
            const auto resolve = [library, &complete](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
                complete = complete && function != nullptr;
            };
            resolve(functions->begin, "dwfl_begin");
            resolve(functions->end, "dwfl_end");
            resolve(functions->addrmodule, "dwfl_addrmodule");
            resolve(functions->module_info, "dwfl_module_info");
            resolve(functions->module_getelf, "dwfl_module_getelf");
            resolve(functions->module_addrinfo, "dwfl_module_addrinfo");
            resolve(functions->module_getsrc, "dwfl_module_getsrc");
            resolve(functions->lineinfo, "dwfl_lineinfo");
            resolve(functions->report_begin, "dwfl_report_begin");
            resolve(functions->linux_proc_report, "dwfl_linux_proc_report");
            resolve(functions->report_end, "dwfl_report_end");
            resolve(functions->linux_proc_find_elf, "dwfl_linux_proc_find_elf");
            resolve(functions->standard_find_debuginfo, "dwfl_standard_find_debuginfo");
            resolve(functions->report_elf, "dwfl_report_elf");
            if (!complete) {
                delete functions;
                return nullptr;
            }
            return functions;
        }();
        return loaded;
    }
};

std::u16string Demangled(std::string_view symbol)
{
    // Versioned library symbols read "name@@VERSION".
    return DemangledName(symbol.substr(0, symbol.find('@')));
}

// Fills in the procedure and source of the code at lookup, an address as the Dwfl places the module.
void DescribeCode(const LibDw &dw, Dwfl_Module *module, Dwarf_Addr lookup, CodeLocation &location)
{
    GElf_Off symbolOffset = 0;
    GElf_Sym symbol;
    if (const char *symbolName = dw.module_addrinfo(module, lookup, &symbolOffset, &symbol, nullptr, nullptr, nullptr))
        location.procedure = Demangled(symbolName);

    if (Dwfl_Line *line = dw.module_getsrc(module, lookup)) {
        int lineNumber = 0;
        if (const char *file = dw.lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
            location.file = file;
            location.line = lineNumber;
        }
    }
}

// libdw's state for this process. A Dwfl is not thread-safe, so every use holds the mutex; modules are
// reported again when an address lies outside all known ones (a library loaded since).
class ProcessSymbols
{
public:
    CodeLocation Locate(std::uintptr_t address, bool returnAddress)
    {
        std::lock_guard lock(m_mutex);
        const std::uintptr_t key = address ^ (returnAddress ? 0 : ExactAddressTag);
        if (const auto known = m_known.find(key); known != m_known.end())
            return known->second;
        if (m_known.size() >= MaxKnownAddresses)
            m_known.clear();
        CodeLocation location = LocateUncached(address, returnAddress);
        m_known.emplace(key, location);
        return location;
    }

private:
    // Looking up a symbol walks the module's whole symbol table, and a program throws from the same few
    // places again and again, so answers are kept; a fresh look at the loaded modules forgets them.
    static constexpr std::size_t MaxKnownAddresses = 4096;
    // Tells an exact address from a return address in the cache key; code addresses never use the top bit.
    static constexpr std::uintptr_t ExactAddressTag = std::uintptr_t{1} << (sizeof(std::uintptr_t) * 8 - 1);

    CodeLocation LocateUncached(std::uintptr_t address, bool returnAddress)
    {
        CodeLocation location;
        location.offset = address;
        const Dwarf_Addr lookup = returnAddress && address > 0 ? address - 1 : address;
        Dwfl_Module *module = FindModule(lookup);
        if (module == nullptr)
            return location;

        const char *name = m_dw->module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (name != nullptr)
            location.module = DecodeText(std::filesystem::path(name).filename().native());
        Dwarf_Addr bias = 0;
        if (m_dw->module_getelf(module, &bias) != nullptr)
            location.offset = address - bias;
        DescribeCode(*m_dw, module, lookup, location);
        return location;
    }

    Dwfl_Module *FindModule(Dwarf_Addr address)
    {
        if (m_dwfl == nullptr) {
            m_dw = LibDw::Load();
            if (m_dw == nullptr)
                return nullptr;
            m_callbacks =
                Dwfl_Callbacks{m_dw->linux_proc_find_elf, m_dw->standard_find_debuginfo, nullptr, &m_debugInfoPath};
            m_dwfl.reset(m_dw->begin(&m_callbacks));
            if (m_dwfl == nullptr)
                return nullptr;
            Report();
        }
        Dwfl_Module *module = m_dw->addrmodule(m_dwfl.get(), address);
        if (module == nullptr) {
            Report();
            module = m_dw->addrmodule(m_dwfl.get(), address);
        }
        return module;
    }

    void Report()
    {
        m_known.clear();
        m_dw->report_begin(m_dwfl.get());
        m_dw->linux_proc_report(m_dwfl.get(), getpid());
        m_dw->report_end(m_dwfl.get(), nullptr, nullptr);
    }

    struct DwflDeleter
    {
        // A Dwfl exists only once the library is loaded.
        void operator()(Dwfl *dwfl) const { LibDw::Load()->end(dwfl); }
    };

    std::mutex m_mutex;
    const LibDw *m_dw = nullptr;
    // libdw keeps a pointer to the callbacks for the Dwfl's life.
    char *m_debugInfoPath = nullptr;
    Dwfl_Callbacks m_callbacks{};
    std::unique_ptr<Dwfl, DwflDeleter> m_dwfl;
    std::unordered_map<std::uintptr_t, CodeLocation> m_known;
};

ProcessSymbols &Symbols()
{
    // Never destroyed: a thread may still symbolise a stack while the process ends.
    static ProcessSymbols *const symbols = new ProcessSymbols;
    return *symbols;
}

struct ModuleSearch
{
    std::string_view fileName;
    std::optional<std::filesystem::path> found;
};

int MatchModule(struct dl_phdr_info *info, size_t, void *data)
{
    auto &search = *static_cast<ModuleSearch *>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        return 0;
    const std::filesystem::path file(info->dlpi_name);
    if (file.filename().native() != search.fileName)
        return 0;
    search.found = file;
    return 1;
}

} // namespace

CodeLocation LocateCodeAddress(std::uintptr_t address, bool returnAddress)
{
    return Symbols().Locate(address, returnAddress);
}

std::optional<std::filesystem::path> LoadedModuleFile(std::u16string_view fileName)
{
    const std::string name = std::filesystem::path(std::u16string(fileName)).native();
    if (name.empty())
        return std::nullopt;
    // The main program has no name in the loader's list.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.filename().native() == name)
        return program;
    ModuleSearch search{name, std::nullopt};
    dl_iterate_phdr(MatchModule, &search);
    return search.found;
}

std::vector<CodeLocation> LocateInModuleFile(const std::filesystem::path &file,
                                             const std::vector<ModuleAddress> &addresses)
{
    std::vector<CodeLocation> locations;
    locations.reserve(addresses.size());
    for (const ModuleAddress &address : addresses) {
        CodeLocation location;
        location.module = DecodeText(file.filename().native());
        location.offset = address.offset;
        locations.push_back(std::move(location));
    }
    const LibDw *dw = LibDw::Load();
    if (dw == nullptr || addresses.empty())
        return locations;
    char *debugInfoPath = nullptr;
    Dwfl_Callbacks callbacks{dw->linux_proc_find_elf, dw->standard_find_debuginfo, nullptr, &debugInfoPath};
    const std::unique_ptr<Dwfl, void (*)(Dwfl *)> dwfl(dw->begin(&callbacks), dw->end);
    if (dwfl == nullptr)
        return locations;
    dw->report_begin(dwfl.get());
    Dwfl_Module *module = dw->report_elf(dwfl.get(), file.c_str(), file.c_str(), -1, 0, false);
    dw->report_end(dwfl.get(), nullptr, nullptr);
    Dwarf_Addr bias = 0;
    if (module == nullptr || dw->module_getelf(module, &bias) == nullptr)
        return locations;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const ModuleAddress &address = addresses[i];
        const Dwarf_Addr lookup = bias + address.offset - (address.returnAddress && address.offset > 0 ? 1 : 0);
        DescribeCode(*dw, module, lookup, locations[i]);
    }
    return locations;
}

} // namespace corvane::platform
