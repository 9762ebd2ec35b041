// What every backend's text files do: UTF-16LE with a byte order mark and CR LF line ends, appended to.
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace corvane::platform {
namespace {

std::string Utf16LeLines(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Same fixture pattern as the atomic file tests: a fresh temp folder per test, removed again with
// errors ignored.
class TextFileBehaviour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_folder = std::filesystem::temp_directory_path() / ("corvane-text-" + std::to_string(stamp));
        ASSERT_TRUE(std::filesystem::create_directories(m_folder));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path m_folder;
};

TEST_F(TextFileBehaviour, LinesAreWrittenAsUtf16LeWithTheMarkOnceAndCrLf)
{
    const std::filesystem::path file = m_folder / "log.txt";
    {
        // Second argument false appends rather than rewrites; third true lets a missing file be
        // made, where false leaves a missing file unopened.
        TextFile out = Tnt_AssignFileW(file, false, true);
        ASSERT_TRUE(out.IsOpen());
        Tnt_WriteLnW(out, u"first \u00e9\U0001F600");
        // Close reports whether the buffered text reached the file.
        EXPECT_TRUE(out.Close());
    }
    {
        // Opening again appends, without a second mark.
        TextFile out = Tnt_AssignFileW(file, false, true);
        Tnt_WriteLnW(out, u"second");
    }
    // The mark appears once, each line ends in CR LF, and the character outside the BMP is written
    // as two units.
    const std::string expected =
        std::string(Utf16LeBom) + Utf16LeLines(u"first \u00e9\U0001F600\r\n") + Utf16LeLines(u"second\r\n");
    EXPECT_EQ(ReadFileBytes(file), expected);
    // ReadTextLines strips the mark and the CR LF ends, giving the lines back as written.
    EXPECT_EQ(ReadTextLines(file), (std::vector<std::u16string>{u"first \u00e9\U0001F600", u"second"}));
}

TEST_F(TextFileBehaviour, RewritingStartsAfreshAndAnEmptyFileGetsTheMark)
{
    const std::filesystem::path file = m_folder / "log.txt";
    // The old content is not UTF-16 at all; rewriting must replace it whole.
    std::ofstream(file, std::ios::binary) << "old content";
    {
        // Second argument true: the file is rewritten from the start.
        TextFile out = Tnt_AssignFileW(file, true, true);
        Tnt_WriteLnW(out, u"new");
    }
    EXPECT_EQ(ReadFileBytes(file), std::string(Utf16LeBom) + Utf16LeLines(u"new\r\n"));

    const std::filesystem::path empty = m_folder / "empty.txt";
    // A zero-length file: appending to it must write the mark as if the file were new.
    std::ofstream(empty, std::ios::binary).flush();
    {
        TextFile out = Tnt_AssignFileW(empty, false, true);
        ASSERT_TRUE(out.IsOpen());
    }
    // Opening alone, with no line written, is enough to write the mark.
    EXPECT_EQ(ReadFileBytes(empty), std::string(Utf16LeBom));
}

TEST_F(TextFileBehaviour, WhatCannotBeAFileIsNotOpened)
{
    // A missing file with creation not allowed, a folder, an empty path and a file in a missing
    // folder are each refused.
    EXPECT_FALSE(Tnt_AssignFileW(m_folder / "missing.txt", false, false).IsOpen());
    EXPECT_FALSE(Tnt_AssignFileW(m_folder, false, true).IsOpen());
    EXPECT_FALSE(Tnt_AssignFileW({}, false, true).IsOpen());
    EXPECT_FALSE(Tnt_AssignFileW(m_folder / "no folder" / "x.txt", false, true).IsOpen());
    EXPECT_EQ(ReadFileBytes(m_folder / "missing.txt"), std::nullopt);
    EXPECT_EQ(ReadFileBytes(m_folder), std::nullopt);

    // A default TextFile is closed: writing does nothing, and Flush and Close report false.
    TextFile closed;
    Tnt_WriteLnW(closed, u"ignored");
    EXPECT_FALSE(closed.Flush());
    EXPECT_FALSE(closed.Close());
}

TEST_F(TextFileBehaviour, ALargeFileReadsBackWhole)
{
    const std::filesystem::path file = m_folder / "large.txt";
    // Each line is 1000 units, 2004 bytes with CR LF; 200 lines make 400800 bytes after the mark.
    const std::u16string line(1000, u'x');
    {
        TextFile out = Tnt_AssignFileW(file, false, true);
        // More than the write buffer holds, so it is written out in parts.
        for (int i = 0; i < 200; ++i)
            Tnt_WriteLnW(out, line);
    }
    const std::optional<std::vector<std::u16string>> lines = ReadTextLines(file);
    ASSERT_TRUE(lines.has_value());
    // All 200 lines come back, and the last one is whole, not cut at a buffer boundary.
    EXPECT_EQ(lines->size(), 200u);
    EXPECT_EQ(lines->back(), line);
}

} // namespace
} // namespace corvane::platform
