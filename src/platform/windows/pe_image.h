#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

// The loaded modules' files and images: where each lies and how its addresses map to the ones its file counts (the
// image base its PE header asks for plus the offset in the image, what addr2line takes).
namespace corvane::platform::windows {

struct LoadedImage
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    /// What to take from an address in the image for the address its file counts (wraps around when the image
    /// lies below the base it asks for).
    std::uintptr_t bias = 0;
    std::filesystem::path file;
};

/// The file of a loaded module (null: the program's own); nothing when the loader cannot name it.
std::optional<std::filesystem::path> ModuleFile(HMODULE module);

/// The image base that a PE file's header asks for; nothing when the file cannot be read or is no PE image.
std::optional<std::uintptr_t> PreferredImageBase(const std::filesystem::path &file);

/// A function in an image's COFF symbol table, which MinGW-w64 keeps in the image unless it is stripped.
struct FunctionSymbol
{
    /// The function's address as the file counts it.
    std::uintptr_t address = 0;
    /// The end of the section that holds it: no function reaches beyond.
    std::uintptr_t sectionEnd = 0;
    /// As the symbol table spells it (mangled).
    std::string name;
};

/// The functions of a PE file's symbol table, by address; none when it has no table or cannot be read.
std::vector<FunctionSymbol> FunctionSymbols(const std::filesystem::path &file);

/// The function holding an address (as the file counts it) in symbols sorted by address; null when none does.
const FunctionSymbol *FunctionAt(const std::vector<FunctionSymbol> &symbols, std::uintptr_t address);

/// The loaded module at a base address.
std::optional<LoadedImage> ImageOf(HMODULE module);

} // namespace corvane::platform::windows
