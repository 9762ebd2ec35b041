#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::platform {

/// Who may read a file that ReplaceFileContent creates (an existing file keeps its permissions).
enum class NewFileAccess
{
    Everyone, // as any other file the user creates (the umask decides)
    OwnerOnly,
};

/// Replaces the file's content in one step: the bytes go to a new file beside it, reach the disk and take its
/// place by rename, so readers see the old content or the new, never a part. Answers 0 or the system's error
/// number; after a failure the old file is untouched and no temporary file is left behind.
int ReplaceFileContent(const std::filesystem::path &file, std::string_view bytes,
                       NewFileAccess access = NewFileAccess::Everyone);

} // namespace corvane::platform
