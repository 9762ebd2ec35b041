/*
 * Checks ErasePortableSettings and EraseFolder against a scratch tree that the ConfigTest fixture
 * provides: a program folder, a user folder under its home, and a scratch log folder whose main
 * log MainLog reads back. Each test lays out files with WriteFile, runs the erase, and then
 * compares the resulting tree and the logged EraseFolders lines with what should remain. The cases
 * cover a full portable layout, nothing to erase, folders that lack the portable settings file,
 * symbolic links, paths that are not folders, and a file whose removal is refused.
 */
#include "config/erase_settings.h"
#include "config_fixture.h"
#include "diagnostics/logwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

class EraseSettingsTest : public test::ConfigTest
{
protected:
    // User-level configuration folder under the fixture's home. The portable erase must leave it
    // exactly as it was.
    QString UserFolder() const { return Home() + u"Documents/Corvane files/"_s; }

    // What a portable copy holds beside the program, and a per-user configuration folder.
    void LayOutPortableCopy()
    {
        WriteFile(ProgramDir() + u"corvane-shutdown"_s, "program");
        WriteFile(ProgramDir() + u"Language/Deutsch.lng"_s, "language");
        // Shutdown configuration/settings.ini, as a file, is what the erase requires before it
        // touches either folder. The test on folders without it shows that both folders stay when
        // it is missing.
        WriteFile(ProgramDir() + u"Shutdown configuration/settings.ini"_s, "[Options]\r\n");
        WriteFile(ProgramDir() + u"Log/shutdown.log"_s, "log");
        // A nested file, so Log has to be removed recursively, not just its top-level files.
        WriteFile(ProgramDir() + u"Log/old/shutdown_prev.log"_s, "log");
        WriteFile(UserFolder() + u"Shutdown configuration/settings.ini"_s, "[Options]\r\n");
        WriteFile(UserFolder() + u"Log/shutdown.log"_s, "log");
    }

    // Builds the whole error line EraseFolder writes for a path, so tests can match it exactly
    // with Contains instead of matching a fragment.
    static QString ErrorLine(const QString &message, const QString &path)
    {
        return u"Err (common): Function: EraseFolders\\EraseFolder Message: "_s + message + u" Parameters: Path="_s +
               path;
    }
};

TEST_F(EraseSettingsTest, RemovesBothPortableFoldersAndNothingElse)
{
    LayOutPortableCopy();
    // Snapshot taken before erasing, so any change to the user folder fails the comparison below.
    const QStringList userFiles = Tree(UserFolder());

    ErasePortableSettings(ProgramDir());

    // Only the program, the language file and its folder stay. Tree marks folders with a trailing
    // slash, as Language/ shows.
    EXPECT_EQ(Tree(ProgramDir()), QStringList({u"Language/"_s, u"Language/Deutsch.lng"_s, u"corvane-shutdown"_s}));
    EXPECT_EQ(Tree(UserFolder()), userFiles);
    QStringList erased;
    // Keeps the text after "(common): ", which is ten characters (1 + 6 + 1 + 1 + 1), so the time
    // stamp is dropped and the lines compare exactly.
    for (const QString &line : MainLog(ScratchLog())) {
        if (line.contains(u"EraseFolders"_s))
            erased << line.mid(line.indexOf(u"(common): "_s) + 10);
    }
    // Settings folder first, then the log folder, each logged once as a Folder= line.
    EXPECT_EQ(erased,
              QStringList({
                  u"EraseFolders\\EraseFolder Parameters: Folder="_s + ProgramDir() + u"Shutdown configuration/"_s,
                  u"EraseFolders\\EraseFolder Parameters: Folder="_s + ProgramDir() + u"Log/"_s,
              }));
}

TEST_F(EraseSettingsTest, WithNothingToEraseNothingIsWritten)
{
    WriteFile(ProgramDir() + u"corvane-shutdown"_s, "program");
    // A file of that name is not a folder of the portable copy.
    WriteFile(ProgramDir() + u"Log"_s, "not a folder");
    // As on the erase switch: no log folder has been chosen.
    SetLogFolder(QString());
    // Snapshot of the whole scratch root, so a file written anywhere, including a log, shows up as
    // a difference.
    const QStringList before = Tree(Root());

    ErasePortableSettings(ProgramDir());
    // Flushes pending log entries, so the tree comparison sees anything the erase would have
    // written.
    SaveAllLogs(false);

    EXPECT_EQ(Tree(Root()), before);
    // Restores the scratch log folder so MainLog can be read for the EraseFolders check.
    SetLogFolder(ScratchLog());
    EXPECT_FALSE(Contains(MainLog(ScratchLog()), u"EraseFolders"_s));
}

TEST_F(EraseSettingsTest, FoldersWithoutThePortableSettingsFileAreSomeoneElsesAndStay)
{
    // A program placed in a folder of the user's own (~/bin) that never ran in portable mode.
    struct Case
    {
        const char *label;
        QStringList files; // below the program's folder; a name ending in "/" is an empty folder
    };
    // Each case looks partly like a portable layout but lacks settings.ini as a file inside
    // Shutdown configuration, so nothing may be removed.
    const Case cases[] = {
        {"a log folder of the user's", {u"Log/my notes.txt"_s, u"Log/2024/march.log"_s}},
        {"a settings folder without the settings file", {u"Shutdown configuration/other.ini"_s, u"Log/a.log"_s}},
        {"a folder where the settings file would be", {u"Shutdown configuration/settings.ini/"_s, u"Log/a.log"_s}},
        {"the settings file beside the folder, not in it", {u"settings.ini"_s, u"Log/a.log"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Cases share one fixture, so each one starts from an empty program folder.
        ASSERT_TRUE(QDir(ProgramDir()).removeRecursively());
        WriteFile(ProgramDir() + u"corvane-shutdown"_s, "program");
        for (const QString &file : c.files) {
            // mkpath creates the named folder itself, which is how the third case gets
            // settings.ini as a folder instead of a file.
            if (file.endsWith(u'/'))
                ASSERT_TRUE(QDir().mkpath(ProgramDir() + file));
            else
                WriteFile(ProgramDir() + file, "kept");
        }
        const QStringList before = Tree(ProgramDir());

        ErasePortableSettings(ProgramDir());

        EXPECT_EQ(Tree(ProgramDir()), before);
    }
    // Checked once after all cases: no case may log an erase.
    EXPECT_FALSE(Contains(MainLog(ScratchLog()), u"EraseFolders"_s));
}

TEST_F(EraseSettingsTest, LinksAreRemovedWithoutTouchingWhatTheyPointTo)
{
    WriteFile(Root() + u"outside/keep.txt"_s, "keep");
    WriteFile(Root() + u"outside/sub/keep.txt"_s, "keep");
    WriteFile(Root() + u"outside-log/shutdown.log"_s, "keep");
    WriteFile(ProgramDir() + u"Shutdown configuration/settings.ini"_s, "[Options]\r\n");
    // Links inside the settings folder. Removing them must not follow into outside/.
    ASSERT_TRUE(QFile::link(Root() + u"outside"_s, ProgramDir() + u"Shutdown configuration/folder link"_s));
    ASSERT_TRUE(QFile::link(Root() + u"outside/keep.txt"_s, ProgramDir() + u"Shutdown configuration/file link"_s));
    // The log folder itself is a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(Root() + u"outside-log"_s, ProgramDir() + u"Log"_s));
    const QStringList outside = Tree(Root() + u"outside"_s);

    ErasePortableSettings(ProgramDir());

    // The links, the Log link and the settings folder all go, leaving the program folder empty. On
    // failure the message lists what remains.
    EXPECT_TRUE(Tree(ProgramDir()).isEmpty()) << Tree(ProgramDir()).join(u' ').toStdString();
    // Link targets keep every file, which shows the erase removed the links without following
    // them.
    EXPECT_EQ(Tree(Root() + u"outside"_s), outside);
    EXPECT_EQ(Tree(Root() + u"outside-log"_s), QStringList({u"shutdown.log"_s}));
}

TEST_F(EraseSettingsTest, APathThatIsNoFolderIsOnlyLogged)
{
    WriteFile(Root() + u"plain"_s, "x");
    // An empty path, a missing folder and a plain file. Each must only produce the "Path not
    // exists" error.
    const QStringList paths{QString(), Root() + u"missing/"_s, Root() + u"plain"_s};
    for (const QString &path : paths)
        EraseFolder(path);

    // The plain file survives being passed as a folder.
    EXPECT_TRUE(QFileInfo(Root() + u"plain"_s).isFile());
    const QStringList log = MainLog(ScratchLog());
    for (const QString &path : paths)
        EXPECT_TRUE(Contains(log, ErrorLine(u"Path not exists"_s, path))) << path.toStdString();
    // No Folder= line means EraseFolder stopped before erasing anything.
    EXPECT_FALSE(Contains(log, u"EraseFolder Parameters: Folder="_s));
}

TEST_F(EraseSettingsTest, WhatCannotBeRemovedIsReportedAndTheRestGoes)
{
    const QString folder = ProgramDir() + u"Log/"_s;
    WriteFile(folder + u"shutdown.log"_s, "log");
    WriteFile(folder + u"old/shutdown_prev.log"_s, "log");
    WriteFile(folder + u"locked.log"_s, "locked");
    // ChangeRefused makes the file refuse removal for as long as it lives. Where the platform
    // cannot do that, the test is skipped with the reason given.
    test::ChangeRefused locked(folder + u"locked.log"_s);
    if (!locked.Active())
        GTEST_SKIP() << locked.Reason();

    EraseFolder(folder);

    // The other files and the old subfolder go. The locked file remains, and with it the folder.
    EXPECT_EQ(Tree(folder), QStringList({u"locked.log"_s}));
    const QStringList log = MainLog(ScratchLog());
    // Expects both a general "SHFileOperation fail" line and a per-file "Can't delete" line naming
    // the locked file.
    EXPECT_TRUE(Contains(log, u"Err (common): Function: EraseFolders\\EraseFolder Message: SHFileOperation fail: "_s))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(Contains(log, ErrorLine(u"Can't delete"_s, folder + u"locked.log"_s))) << log.join(u'\n').toStdString();
}

} // namespace
} // namespace corvane
