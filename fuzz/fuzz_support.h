#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

// What every fuzz target shares: libFuzzer's entry points with the Qt application object the code under test
// expects, a scratch folder for the files a target writes, and the way a broken property is reported (an abort,
// which libFuzzer records as a crash and saves the input of).
namespace corvane::fuzz {

/// The application object a target needs; created once, before the first input, and the logs closed, so no log
/// line is kept in memory or written anywhere.
enum class Application
{
    Core, ///< a QCoreApplication
    Gui,  ///< a QApplication on the offscreen platform, for targets that build widgets
};

/// Defined by each target: the application object it needs.
extern const Application TargetApplication;
/// Defined by each target: checks one input, calling Fail when a property breaks.
void TestOneInput(const std::uint8_t *data, std::size_t size);

/// A folder of this process for the files a target writes; removed when the process ends normally.
const std::filesystem::path &ScratchFolder();
/// Replaces the file's content with bytes; aborts when that fails, since the run would test nothing.
void WriteBytes(const std::filesystem::path &file, std::string_view bytes);

/// The longest line a refusal of outside input may have: its own words and one quoted value, whatever the input.
inline constexpr qsizetype LongestRefusal = 400;
/// Whether the text holds a character that would end or forge a line, or a lone surrogate (a byte that was no
/// UTF-8).
bool HasControlCharacter(const QString &text);

/// Prints what property broke, with details, and aborts.
[[noreturn]] void Fail(std::string_view what, const QString &details = QString());

} // namespace corvane::fuzz
