#include "platform/environment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// What a program folder and an install prefix hold in each case, and where the language files must be found.
struct LayoutCase
{
    const char *name;
    enum class Entry
    {
        Nothing,
        Folder,
        File
    } beside;
    bool installed;
    enum class Expect
    {
        BesideProgram,
        Installed
    } expect;
};

void PrintTo(const LayoutCase &layout, std::ostream *out)
{
    *out << layout.name;
}

class LanguageFolderLayout : public testing::TestWithParam<LayoutCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prefix = fs::path(m_dir.path().toStdString()) / "usr";
        m_executable = m_prefix / CORVANE_INSTALL_BINDIR / "corvane-shutdown";
        fs::create_directories(m_executable.parent_path());
        std::ofstream(m_executable) << "program";
    }

    fs::path Beside() const { return m_executable.parent_path() / "Language"; }
    fs::path Installed() const { return m_prefix / CORVANE_INSTALL_LANGDIR; }

    QTemporaryDir m_dir;
    fs::path m_prefix;
    fs::path m_executable;
};

TEST_P(LanguageFolderLayout, FindsTheFilesWhereTheLayoutKeepsThem)
{
    const LayoutCase &layout = GetParam();
    if (layout.beside == LayoutCase::Entry::Folder)
        fs::create_directories(Beside());
    if (layout.beside == LayoutCase::Entry::File)
        std::ofstream(Beside()) << "not a folder";
    if (layout.installed)
        fs::create_directories(Installed());

    const fs::path expected = layout.expect == LayoutCase::Expect::BesideProgram ? Beside() : Installed();
    EXPECT_EQ(LanguageFolderFor(m_executable), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LanguageFolderLayout,
    testing::Values(
        // Neither exists: the documented place beside the program, where a missing folder means English only.
        LayoutCase{"NoFolderAnywhere", LayoutCase::Entry::Nothing, false, LayoutCase::Expect::BesideProgram},
        LayoutCase{"BuildTreeOrPortable", LayoutCase::Entry::Folder, false, LayoutCase::Expect::BesideProgram},
        LayoutCase{"Installed", LayoutCase::Entry::Nothing, true, LayoutCase::Expect::Installed},
        // A portable copy unpacked over an installed prefix keeps its own languages.
        LayoutCase{"BesideWinsOverInstalled", LayoutCase::Entry::Folder, true, LayoutCase::Expect::BesideProgram},
        LayoutCase{"FileNamedLikeTheFolder", LayoutCase::Entry::File, true, LayoutCase::Expect::Installed}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

TEST(LanguageFolder, UnknownExecutableGivesNoFolder)
{
    EXPECT_TRUE(LanguageFolderFor(fs::path()).empty());
}

// The build tree links lang/ beside the program, so a program run from the build reads the source's files.
TEST(LanguageFolder, BuildTreeProgramReadsTheSourceLanguageFiles)
{
    const fs::path program(CORVANE_TEST_BUILT_PROGRAM);
    const fs::path folder = LanguageFolderFor(program);
    EXPECT_EQ(folder, program.parent_path() / "Language");
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(folder, error), fs::path(CORVANE_TEST_SOURCE_LANG)) << error.message();
}

} // namespace
} // namespace corvane::platform
