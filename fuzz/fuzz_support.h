#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

// What every fuzz target shares: the Qt application object the code under test expects, a scratch folder for the
// files a target writes, and the way a broken property is reported (an abort, which libFuzzer records as a crash
// and saves the input of).
namespace corvane::fuzz {

/// Creates the QCoreApplication and closes the logs, so no log line is kept in memory or written anywhere.
void InitCore(int *argc, char ***argv);
/// As InitCore, with a QApplication on the offscreen platform for targets that build widgets.
void InitGui(int *argc, char ***argv);

/// A folder of this process for the files a target writes; removed when the process ends normally.
const std::filesystem::path &ScratchFolder();
/// Replaces the file's content with bytes; aborts when that fails, since the run would test nothing.
void WriteBytes(const std::filesystem::path &file, std::string_view bytes);

/// Prints what property broke, with details, and aborts.
[[noreturn]] void Fail(std::string_view what, const QString &details = QString());

} // namespace corvane::fuzz
