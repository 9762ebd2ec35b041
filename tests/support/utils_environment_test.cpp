/*
 * Tests the folder lookups, account SID and file version helpers against a throwaway HOME and
 * XDG_CONFIG_HOME. ScopedVariable sets or unsets one environment variable and restores it when
 * destroyed. FolderPathTest installs two of them pointing into its temporary folder, and nested
 * ScopedVariables override them within a block. The fixture's members are declared so the
 * temporary folder exists before the variables take its path. On teardown the variables are
 * restored in reverse order before the folder is removed.
 */
#include "support/brix_utils.h"

#include "helpers/utils_test_support.h"

#include "platform/environment.h"
#include "platform/registry_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

/// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedVariable
{
public:
    // The old value is kept only if the variable was set, so a previously unset variable is unset
    // again rather than left empty.
    ScopedVariable(const char *name, std::optional<QByteArray> value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Copying is disallowed, since two copies would each restore the variable.
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;
    ~ScopedVariable()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive this object; every caller passes a
    // string literal.
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// Parent folders are made first. A failed open ends only this helper, as fatal gtest assertions
// return from the function they are in.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

/// A private home with its own settings folder.
class FolderPathTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Home() const { return m_dir.path() + u"/home"_s; }
    QString Config() const { return m_dir.path() + u"/config"_s; }

    QTemporaryDir m_dir;
    // HOME points to a folder that does not exist yet, so the lookups below must create what they
    // return.
    ScopedVariable m_home{"HOME", m_dir.path().toUtf8() + "/home"};
    ScopedVariable m_config{"XDG_CONFIG_HOME", m_dir.path().toUtf8() + "/config"};
};

TEST_F(FolderPathTest, DocumentsFolderFollowsTheDesktopsUserDirs)
{
    struct Case
    {
        const char *name;
        QByteArray userDirs; // empty: no user-dirs.dirs at all
        QString expectedUnderHome;
    };
    // Only a line setting XDG_DOCUMENTS_DIR to a double-quoted value that starts with "$HOME" or
    // is absolute counts, with backslash escapes honoured and the last such line winning.
    // Otherwise the result falls back to HOME/Documents. An empty expectedUnderHome stands for
    // HOME itself.
    const Case cases[] = {
        {"no file", QByteArray(), u"Documents"_s},
        {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", u"Papers"_s},
        {"comments and other keys",
         "# written by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR_OLD=\"$HOME/Old\"\n"
         "  XDG_DOCUMENTS_DIR = \"$HOME/My Papers\"\n",
         u"My Papers"_s},
        {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", u"say \"hi\""_s},
        {"last one wins", "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", u"Second"_s},
        {"relative value is invalid", "XDG_DOCUMENTS_DIR=\"Papers\"\n", u"Documents"_s},
        {"unquoted value is invalid", "XDG_DOCUMENTS_DIR=$HOME/Papers\n", u"Documents"_s},
        {"unterminated value is invalid", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\n", u"Documents"_s},
        {"other variable is not expanded", "XDG_DOCUMENTS_DIR=\"$HOMEPAGE/x\"\n", u"Documents"_s},
        {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before every case so a case without a file does not see the previous
        // case's file.
        QFile::remove(Config() + u"/user-dirs.dirs"_s);
        if (!c.userDirs.isEmpty())
            WriteFile(Config() + u"/user-dirs.dirs"_s, c.userDirs);
        const QString expected = c.expectedUnderHome.isEmpty() ? Home() : Home() + u'/' + c.expectedUnderHome;

        const QString documents = Tnt_ShGetFolderPath(CSIDL_PERSONAL);
        EXPECT_EQ(documents, expected);
        // A missing folder is created, as a documents folder is expected to exist.
        EXPECT_TRUE(QFileInfo(documents).isDir());
    }
}

TEST_F(FolderPathTest, AbsoluteDocumentsFolderIsTakenAsWritten)
{
    const QString absolute = m_dir.path() + u"/elsewhere/docs"_s;
    WriteFile(Config() + u"/user-dirs.dirs"_s, "XDG_DOCUMENTS_DIR=\"" + absolute.toUtf8() + "\"\n");
    EXPECT_EQ(Tnt_ShGetFolderPath(CSIDL_PERSONAL), absolute);
}

TEST_F(FolderPathTest, ApplicationDataFolderIsTheSettingsFolder)
{
    // The settings folder is XDG_CONFIG_HOME itself, created on demand. When that variable is
    // unset or relative, HOME/.config is used instead.
    EXPECT_EQ(Tnt_ShGetFolderPath(CSIDL_APPDATA), Config());
    EXPECT_TRUE(QFileInfo(Config()).isDir());
    {
        ScopedVariable unset("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(Tnt_ShGetFolderPath(CSIDL_APPDATA), Home() + u"/.config"_s);
    }
    {
        ScopedVariable relative("XDG_CONFIG_HOME", QByteArray("relative/config"));
        EXPECT_EQ(Tnt_ShGetFolderPath(CSIDL_APPDATA), Home() + u"/.config"_s);
    }
}

TEST_F(FolderPathTest, RelativeOrMissingVariablesNeverGiveFoldersBelowTheWorkingFolder)
{
    // The account's home as the password database gives it: the last word when the environment names none.
    const passwd *account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    const std::filesystem::path accountHome(account->pw_dir);
    ASSERT_TRUE(accountHome.is_absolute());

    struct Case
    {
        const char *label;
        std::optional<QByteArray> home;
        std::optional<QByteArray> configHome;
        std::filesystem::path expectedSettings;
    };
    const std::filesystem::path testHome(Home().toStdString());
    const std::filesystem::path testConfig(Config().toStdString());
    // A missing, empty or relative HOME falls back to the account's home. The registry file always
    // lies at <settings>/corvane/registry.reg.
    const Case cases[] = {
        {"both set", Home().toUtf8(), Config().toUtf8(), testConfig},
        {"relative settings folder", Home().toUtf8(), QByteArray("relative/config"), testHome / ".config"},
        {"empty settings folder", Home().toUtf8(), QByteArray(), testHome / ".config"},
        {"no home variable", std::nullopt, std::nullopt, accountHome / ".config"},
        {"relative home", QByteArray("relative/home"), std::nullopt, accountHome / ".config"},
        {"empty home", QByteArray(), QByteArray("relative"), accountHome / ".config"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScopedVariable home("HOME", c.home);
        ScopedVariable config("XDG_CONFIG_HOME", c.configHome);
        // Fetched inside the loop, after this case's variables are in place.
        const platform::Environment &environment = platform::SystemEnvironment();
        EXPECT_EQ(environment.ApplicationDataFolder(), c.expectedSettings);
        EXPECT_EQ(platform::DefaultRegistryStoreFile(), c.expectedSettings / "corvane" / "registry.reg");
        EXPECT_TRUE(environment.HomeFolder().is_absolute());
        EXPECT_TRUE(environment.DocumentsFolder().is_absolute());
    }
}

TEST_F(FolderPathTest, FolderThatCannotBeCreatedGivesEmptyText)
{
    // A home that is a file cannot hold folders, whatever rights the test runs with.
    WriteFile(Home(), "not a folder");
    EXPECT_EQ(Tnt_ShGetFolderPath(CSIDL_PERSONAL), QString());
    // With the settings variable unset, the settings folder falls back below the home that is a
    // file, so it cannot be made either.
    ScopedVariable unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(Tnt_ShGetFolderPath(CSIDL_APPDATA), QString());
}

TEST_F(FolderPathTest, UnknownFolderNumberGivesEmptyText)
{
    EXPECT_EQ(Tnt_ShGetFolderPath(0), QString());
}

TEST(GetAccountSIDTest, BlankOrUnknownNamesGiveEmptyText)
{
    // The last name has an embedded NUL, giving a five-character string.
    for (const QString &name :
         {QString(), u"   "_s, u"\t\r\n"_s, u"corvane-no-such-account"_s, QString::fromUtf16(u"ro\0ot", 5)})
        EXPECT_EQ(GetAccountSID(name), QString()) << name.toStdString();
}

TEST(GetAccountSIDTest, CurrentAccountGivesItsUnixUserSid)
{
    const passwd *own = getpwuid(geteuid());
    ASSERT_NE(own, nullptr);
    const QString name = QString::fromLocal8Bit(own->pw_name);
    // The SID is expected to be "S-1-22-1-" followed by the numeric user id.
    EXPECT_EQ(GetAccountSID(name), u"S-1-22-1-"_s + QString::number(own->pw_uid));
    // The name is looked up as given: blanks around it make another name.
    EXPECT_EQ(GetAccountSID(u' ' + name), QString());
}

TEST(GetFileVersionTest, OnlyTheProgramsOwnExecutableHasAVersion)
{
    // /proc/self/exe resolves to the running test binary. A symlink to it reports the same
    // version, while any other file, a folder, a missing path or an empty path gives empty text.
    const QString own = QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    const QString expected = QString::fromLatin1(CORVANE_TEST_PROJECT_VERSION);
    EXPECT_EQ(GetFileVersion(own), expected);
    EXPECT_EQ(GetProgramVersion(), expected);
    EXPECT_EQ(GetProgramVersion(), expected); // the cached answer

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(u"link-to-program"_s);
    ASSERT_TRUE(QFile::link(own, link));
    EXPECT_EQ(GetFileVersion(link), expected);

    const QString other = dir.filePath(u"other"_s);
    WriteFile(other, "data");
    for (const QString &path : {other, dir.path(), dir.filePath(u"missing"_s), QString()})
        EXPECT_EQ(GetFileVersion(path), QString()) << path.toStdString();
}

} // namespace
} // namespace corvane
