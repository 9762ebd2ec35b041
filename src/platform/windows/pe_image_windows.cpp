#include "platform/windows/pe_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>

namespace corvane::platform::windows {

namespace {

// A COFF symbol record, and the marks of a function symbol in it.
constexpr std::size_t SymbolRecordSize = 18;
constexpr std::uint16_t FunctionType = 0x20;
constexpr std::uint8_t ExternalClass = 2;
constexpr std::uint8_t StaticClass = 3;
// More symbols than any image of this program has: a larger count is no symbol table.
constexpr std::uint32_t MaxSymbolRecords = 16 * 1024 * 1024;

template <typename T> T Read(const char *bytes)
{
    T value{};
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The headers of a PE image: the DOS header, the NT headers and the section table start within its first pages.
constexpr DWORD HeaderBytes = 4096;

// The NT headers of an image whose first bytes are in memory; null when they are no PE image's.
const IMAGE_NT_HEADERS *NtHeaders(const unsigned char *image, std::size_t size)
{
    if (size < sizeof(IMAGE_DOS_HEADER))
        return nullptr;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > size)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    return nt;
}

std::optional<std::uintptr_t> ImageBaseIn(const IMAGE_NT_HEADERS &nt)
{
    // The 32-bit header keeps a 32-bit base at another place.
    switch (nt.OptionalHeader.Magic) {
    case IMAGE_NT_OPTIONAL_HDR64_MAGIC:
        return static_cast<std::uintptr_t>(reinterpret_cast<const IMAGE_NT_HEADERS64 &>(nt).OptionalHeader.ImageBase);
    case IMAGE_NT_OPTIONAL_HDR32_MAGIC:
        return static_cast<std::uintptr_t>(reinterpret_cast<const IMAGE_NT_HEADERS32 &>(nt).OptionalHeader.ImageBase);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::filesystem::path> ModuleFile(HMODULE module)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::nullopt;
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        // Cut to fit: try again with more room.
        name.resize(name.size() * 2);
    }
}

std::optional<std::uintptr_t> PreferredImageBase(const std::filesystem::path &file)
{
    const HANDLE handle =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::array<unsigned char, HeaderBytes> header{};
    DWORD read = 0;
    const BOOL ok = ::ReadFile(handle, header.data(), HeaderBytes, &read, nullptr);
    ::CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    const IMAGE_NT_HEADERS *nt = NtHeaders(header.data(), read);
    return nt != nullptr ? ImageBaseIn(*nt) : std::nullopt;
}

std::vector<FunctionSymbol> FunctionSymbols(const std::filesystem::path &file)
{
    std::vector<FunctionSymbol> symbols;
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, HeaderBytes> header{};
    in.read(reinterpret_cast<char *>(header.data()), HeaderBytes);
    const IMAGE_NT_HEADERS *nt = NtHeaders(header.data(), static_cast<std::size_t>(in.gcount()));
    const std::optional<std::uintptr_t> imageBase = nt != nullptr ? ImageBaseIn(*nt) : std::nullopt;
    if (!imageBase || nt->FileHeader.PointerToSymbolTable == 0 || nt->FileHeader.NumberOfSymbols == 0 ||
        nt->FileHeader.NumberOfSymbols > MaxSymbolRecords)
        return symbols;

    // The section table follows the optional header, within the headers read.
    const auto *sections = reinterpret_cast<const IMAGE_SECTION_HEADER *>(
        reinterpret_cast<const unsigned char *>(&nt->OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader);
    const std::size_t sectionCount = nt->FileHeader.NumberOfSections;
    if (reinterpret_cast<const unsigned char *>(sections + sectionCount) > header.data() + in.gcount())
        return symbols;

    // The symbol records, then the string table with the long names: its size, four bytes, counts itself.
    const std::size_t recordBytes = std::size_t{nt->FileHeader.NumberOfSymbols} * SymbolRecordSize;
    std::string table(recordBytes + sizeof(std::uint32_t), '\0');
    in.clear();
    in.seekg(nt->FileHeader.PointerToSymbolTable);
    if (!in.read(table.data(), static_cast<std::streamsize>(table.size())))
        return symbols;
    const auto stringBytes = Read<std::uint32_t>(table.data() + recordBytes);
    if (stringBytes > sizeof(std::uint32_t)) {
        table.resize(recordBytes + stringBytes);
        if (!in.read(table.data() + recordBytes + sizeof(std::uint32_t), stringBytes - sizeof(std::uint32_t)))
            table.resize(recordBytes + sizeof(std::uint32_t));
    }
    const std::string_view strings = std::string_view(table).substr(recordBytes);

    for (std::size_t i = 0; i < nt->FileHeader.NumberOfSymbols; ++i) {
        const char *record = table.data() + i * SymbolRecordSize;
        const auto value = Read<std::uint32_t>(record + 8);
        const auto section = Read<std::int16_t>(record + 12);
        const auto type = Read<std::uint16_t>(record + 14);
        const auto storageClass = static_cast<std::uint8_t>(record[16]);
        const auto auxiliaryRecords = static_cast<std::uint8_t>(record[17]);
        if (type == FunctionType && (storageClass == ExternalClass || storageClass == StaticClass) && section > 0 &&
            static_cast<std::size_t>(section) <= sectionCount) {
            std::string name;
            if (Read<std::uint32_t>(record) == 0) {
                const std::size_t offset = Read<std::uint32_t>(record + 4);
                if (offset < strings.size())
                    name = std::string(strings.substr(offset, strings.find('\0', offset) - offset));
            } else {
                name = std::string(record, strnlen(record, 8));
            }
            const IMAGE_SECTION_HEADER &holder = sections[section - 1];
            const std::uintptr_t start = *imageBase + holder.VirtualAddress;
            if (!name.empty())
                symbols.push_back(
                    {start + value, start + std::max(holder.Misc.VirtualSize, holder.SizeOfRawData), std::move(name)});
        }
        i += auxiliaryRecords;
    }
    std::sort(symbols.begin(), symbols.end(),
              [](const FunctionSymbol &a, const FunctionSymbol &b) { return a.address < b.address; });
    return symbols;
}

const FunctionSymbol *FunctionAt(const std::vector<FunctionSymbol> &symbols, std::uintptr_t address)
{
    auto after =
        std::upper_bound(symbols.begin(), symbols.end(), address,
                         [](std::uintptr_t value, const FunctionSymbol &symbol) { return value < symbol.address; });
    if (after == symbols.begin())
        return nullptr;
    const FunctionSymbol &holder = *std::prev(after);
    return address < holder.sectionEnd ? &holder : nullptr;
}

std::optional<LoadedImage> ImageOf(HMODULE module)
{
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    // A loaded image's headers are mapped whole.
    const IMAGE_NT_HEADERS *nt = NtHeaders(base, HeaderBytes);
    if (nt == nullptr)
        return std::nullopt;
    LoadedImage image;
    image.start = reinterpret_cast<std::uintptr_t>(module);
    image.end = image.start + nt->OptionalHeader.SizeOfImage;
    std::optional<std::filesystem::path> file = ModuleFile(module);
    if (!file)
        return std::nullopt;
    image.file = std::move(*file);
    // The loader writes the base it chose into the mapped header, so the one asked for is read from the file.
    const std::optional<std::uintptr_t> preferred = PreferredImageBase(image.file);
    image.bias = image.start - preferred.value_or(image.start);
    return image;
}

} // namespace corvane::platform::windows
