// Code addresses to procedure, line and source file with elfutils' libdw: it reads the DWARF that g++ 12
// writes (version 5), finds separate debug files by build id or debug link, and falls back to the ELF
// symbol table where a module has no line information.

#include "platform/exceptions.h"

#include "platform/textfile.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace corvane::platform {

namespace {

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

        const char *name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (name != nullptr)
            location.module = DecodeText(std::filesystem::path(name).filename().native());
        Dwarf_Addr bias = 0;
        if (dwfl_module_getelf(module, &bias) != nullptr)
            location.offset = address - bias;

        GElf_Off symbolOffset = 0;
        GElf_Sym symbol;
        if (const char *symbolName =
                dwfl_module_addrinfo(module, lookup, &symbolOffset, &symbol, nullptr, nullptr, nullptr))
            location.procedure = Demangled(symbolName);

        if (Dwfl_Line *line = dwfl_module_getsrc(module, lookup)) {
            int lineNumber = 0;
            if (const char *file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
                location.file = file;
                location.line = lineNumber;
            }
        }
        return location;
    }

    Dwfl_Module *FindModule(Dwarf_Addr address)
    {
        if (m_dwfl == nullptr) {
            m_dwfl.reset(dwfl_begin(&Callbacks));
            if (m_dwfl == nullptr)
                return nullptr;
            Report();
        }
        Dwfl_Module *module = dwfl_addrmodule(m_dwfl.get(), address);
        if (module == nullptr) {
            Report();
            module = dwfl_addrmodule(m_dwfl.get(), address);
        }
        return module;
    }

    void Report()
    {
        m_known.clear();
        dwfl_report_begin(m_dwfl.get());
        dwfl_linux_proc_report(m_dwfl.get(), getpid());
        dwfl_report_end(m_dwfl.get(), nullptr, nullptr);
    }

    static std::u16string Demangled(std::string_view symbol)
    {
        // Versioned library symbols read "name@@VERSION".
        const std::string name(symbol.substr(0, symbol.find('@')));
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
        return DecodeText(status == 0 && demangled ? std::string_view(demangled.get()) : std::string_view(name));
    }

    struct DwflDeleter
    {
        void operator()(Dwfl *dwfl) const { dwfl_end(dwfl); }
    };

    static inline char *DebugInfoPath = nullptr;
    static inline const Dwfl_Callbacks Callbacks{dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                                 &DebugInfoPath};

    std::mutex m_mutex;
    std::unique_ptr<Dwfl, DwflDeleter> m_dwfl;
    std::unordered_map<std::uintptr_t, CodeLocation> m_known;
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

} // namespace corvane::platform
