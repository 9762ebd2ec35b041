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
/// number; after a failure the old file is untouched and no temporary file is left behind. Temporary files that
/// writers which no longer run left beside the file are removed on the way.
int ReplaceFileContent(const std::filesystem::path &file, std::string_view bytes,
                       NewFileAccess access = NewFileAccess::Everyone);

/// Where SetAsideDamagedFile put a file, or why it could not.
struct SetAsideResult
{
    std::filesystem::path copy; ///< "<name>.damaged-<date>" beside the file
    int error = 0;              ///< 0 or the system's error number
};

/// How many set-aside copies of one file are kept; older ones are removed.
inline constexpr int KeptDamagedCopies = 3;

/// Keeps a file that could not be read whole as "<name>.damaged-<YYYYMMDD-HHMMSS>" beside it, before anything
/// replaces it: by copying, or by renaming (move) when the file is too large to be worth a copy. Only the newest
/// KeptDamagedCopies copies stay.
SetAsideResult SetAsideDamagedFile(const std::filesystem::path &file, bool move);

} // namespace corvane::platform
