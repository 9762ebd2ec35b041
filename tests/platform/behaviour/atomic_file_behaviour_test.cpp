// What every backend's one-step file replacement does.
#include "platform/atomic_file.h"
#include "platform/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace corvane::platform {
namespace {

using ::testing::ElementsAre;

// Fixture making a folder under the system temp folder, named by a steady-clock count, so each
// test starts empty and Entries can show that nothing stays behind; TearDown removes it and
// ignores any error.
class AtomicFileBehaviour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_folder = std::filesystem::temp_directory_path() / ("corvane-atomic-" + std::to_string(stamp));
        // create_directories returns false when the folder already exists, so a clash of names
        // fails the test instead of mixing files.
        ASSERT_TRUE(std::filesystem::create_directories(m_folder));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Names of everything directly in the folder, used to show that no temporary file is left
    // behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path m_folder;
};

TEST_F(AtomicFileBehaviour, CreatesAndThenReplacesTheContentLeavingNothingElse)
{
    const std::filesystem::path file = m_folder / "settings.ini";
    // The length 10 is given so the embedded NUL and the 0xFF byte are kept; CR LF must come back
    // untranslated.
    const std::string binary("[a]\r\nb=\0\xFF\n", 10);
    ASSERT_EQ(ReplaceFileContent(file, binary), 0);
    EXPECT_EQ(ReadFileBytes(file), binary);

    // Shorter content must truncate the file, not leave the tail of the earlier ten bytes.
    ASSERT_EQ(ReplaceFileContent(file, "shorter", NewFileAccess::OwnerOnly), 0);
    EXPECT_EQ(ReadFileBytes(file), "shorter");
    // Empty content is valid and leaves an empty file, not a missing one.
    ASSERT_EQ(ReplaceFileContent(file, ""), 0);
    EXPECT_EQ(ReadFileBytes(file), "");
    EXPECT_THAT(Entries(), ElementsAre("settings.ini"));
}

TEST_F(AtomicFileBehaviour, AFailedReplacementReportsTheErrorAndLeavesNoTrace)
{
    // A missing parent folder is not created; the nonzero result reports the failure.
    EXPECT_NE(ReplaceFileContent(m_folder / "missing folder" / "settings.ini", "x"), 0);
    // A folder in the file's place cannot be replaced by a file.
    std::filesystem::create_directory(m_folder / "taken");
    EXPECT_NE(ReplaceFileContent(m_folder / "taken", "x"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "taken"));
    // Only "taken" remains, so neither failed attempt left a temporary file.
    EXPECT_THAT(Entries(), ElementsAre("taken"));
}

} // namespace
} // namespace corvane::platform
