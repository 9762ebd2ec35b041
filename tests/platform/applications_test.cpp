// The installed programs' catalog, read from desktop entries in data folders of the test's own.

#include "platform/applications.h"
#include "helpers/dbus_mock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {
namespace {

// Fixture giving each test a fresh temporary folder, under which named data folders such as
// "home", "first", "second", "data" and "later" are built; QTemporaryDir removes the folder and
// everything in it when the fixture goes.
class ApplicationCatalogTest : public ::testing::Test
{
protected:
    // An invalid temporary folder would make every path below point nowhere, so the test stops at
    // once instead of failing later for a confusing reason.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes an entry file below a data folder of the test ("home", "first", "second").
    void WriteEntry(const QString &dataFolder, const QString &file, const QByteArray &text)
    {
        const QString path = m_dir.path() + u'/' + dataFolder + u"/applications/"_s + file;
        // mkpath also succeeds when the folder already exists, so several entries can share one
        // data folder.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text is written as raw bytes with nothing added, so backslash escapes, leading
        // comments and binary garbage reach the catalog exactly as given.
        out.write(text);
    }

    // The same data folder as a std::filesystem path, for tests that hand folders to
    // CreateApplicationCatalog directly instead of through the XDG variables.
    std::filesystem::path Folder(const QString &dataFolder) const
    {
        return std::filesystem::path(QString(m_dir.path() + u'/' + dataFolder).toStdString());
    }

    // The name the catalog gives an executable, or "-" when it knows none.
    static std::u16string NameOf(const ApplicationCatalog &catalog, const char16_t *executable,
                                 std::string_view locale = "C")
    {
        // A program the catalog does not know comes back as an empty optional and is turned into
        // "-", which no entry in these tests uses as a name.
        const std::optional<ApplicationInfo> found = catalog.Find(executable, locale);
        return found ? found->name : u"-";
    }

    QTemporaryDir m_dir;
};

// One expected lookup: the executable asked for, and the name and icon it should report; a null
// name and icon mean the catalog must not know the program at all.
struct LookupCase
{
    const char16_t *executable;
    const char16_t *name;
    const char16_t *icon;
};

TEST_F(ApplicationCatalogTest, FindsTheProgramEachEntryStartsAndPassesOverWhatTheMenusDoNotShow)
{
    // The user's own folder first, then the shared ones in the order the variable lists them.
    WriteEntry(u"home"_s, u"browser.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Web Browser\nExec=/usr/lib/browser/browser %u\nIcon=browser\n");
    // The same file name in a later folder is shadowed, so "browser" must keep the home entry's
    // name and icon and never report "Shadowed Browser".
    WriteEntry(u"second"_s, u"browser.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Shadowed Browser\nExec=browser\n");
    // Hidden=true with no Exec still counts: it takes away the shared removed.desktop, so
    // "removed" is not found at all.
    WriteEntry(u"home"_s, u"removed.desktop"_s, "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
    WriteEntry(u"second"_s, u"removed.desktop"_s, "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\n");
    // A comment and a blank line before the group, an escaped space (\s) in Name and a quoted Exec
    // path containing spaces; the program is matched by the path's file name "editor", and the
    // icon path is kept as written, spaces and all.
    WriteEntry(u"first"_s, u"editor.desktop"_s,
               "# An editor\n\n[Desktop Entry]\nType=Application\nName=Text\\sEditor\n"
               "Exec=\"/opt/My Editor/bin/editor\" --new-window %F\nIcon=/opt/My Editor/editor.png\n");
    // env and its VAR=value words stand in front of the program, so the program is the first word
    // after them, "wrapped", and "env" itself is not listed.
    WriteEntry(u"first"_s, u"wrapped.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Wrapped\nExec=env GDK_BACKEND=x11 LANG=C wrapped --flag\n");
    // The program runs through sh -c, so its name comes from the TryExec path, "real-tool", and
    // "sh" is not listed.
    WriteEntry(u"first"_s, u"launcher.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Real Tool\nTryExec=/usr/bin/real-tool\n"
               "Exec=sh -c \"real-tool --start\"\n");
    // NoDisplay=true keeps the entry out of the catalog.
    WriteEntry(u"first"_s, u"helper.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Helper\nExec=helper\nNoDisplay=true\n");
    // The keys stand before the [Desktop Entry] heading and so belong to no group; the group
    // itself has no Name or Exec and the entry is left out.
    WriteEntry(u"first"_s, u"headless.desktop"_s, "Name=Headless\nExec=headless\n[Desktop Entry]\nType=Application\n");
    // The length 17 is given so the embedded NUL bytes are kept; the catalog must pass over this
    // file without stopping the scan.
    WriteEntry(u"first"_s, u"binary.desktop"_s,
               QByteArray("\x7f"
                          "ELF\0\0garbage=1\n",
                          17));
    // Type=Link is not an application, so its Exec is never listed.
    WriteEntry(u"first"_s, u"link.desktop"_s, "[Desktop Entry]\nType=Link\nName=Link\nExec=linked\n");
    // Only the main group's Exec names the program, with its %U field code dropped; the action
    // group's "other-player" must not be found.
    WriteEntry(u"first"_s, u"actions.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Player\nExec=player %U\nIcon=player\n\n"
               "[Desktop Action new]\nName=New Player\nExec=other-player --new\n");
    // Entries in subfolders of applications are read too.
    WriteEntry(u"first"_s, u"vendor/nested.desktop"_s, "[Desktop Entry]\nType=Application\nName=Nested\nExec=nested\n");
    // Only .desktop files count, whatever their content.
    WriteEntry(u"first"_s, u"notes.txt"_s, "[Desktop Entry]\nType=Application\nName=Not an entry\nExec=notes\n");

    // With no folders given, the catalog reads the XDG variables, so they are set before it is
    // created.
    const test::ScopedEnvironmentVariable home("XDG_DATA_HOME", (m_dir.path() + u"/home"_s).toUtf8());
    // The relative entry between the two absolute ones is not a usable data folder and must be
    // passed over without losing "second" behind it.
    const test::ScopedEnvironmentVariable dirs(
        "XDG_DATA_DIRS", (m_dir.path() + u"/first:relative:"_s + m_dir.path() + u"/second"_s).toUtf8());
    const std::unique_ptr<ApplicationCatalog> catalog = CreateApplicationCatalog();
    // Every test here calls Refresh before Find; the entries are read there, not when the catalog
    // is created.
    catalog->Refresh();

    const LookupCase cases[] = {
        {u"browser", u"Web Browser", u"browser"},
        {u"editor", u"Text Editor", u"/opt/My Editor/editor.png"},
        {u"wrapped", u"Wrapped", u""},
        {u"real-tool", u"Real Tool", u""},
        {u"player", u"Player", u"player"},
        {u"nested", u"Nested", u""},
        // A user's Hidden entry takes the shared one of the same name away.
        {u"removed", nullptr, nullptr},
        {u"helper", nullptr, nullptr},
        {u"headless", nullptr, nullptr},
        {u"linked", nullptr, nullptr},
        {u"other-player", nullptr, nullptr},
        {u"notes", nullptr, nullptr},
        // The launchers in front of a program are not the program.
        {u"sh", nullptr, nullptr},
        {u"env", nullptr, nullptr},
        // Executable names are file names: matched exactly.
        {u"Browser", nullptr, nullptr},
        {u"%u", nullptr, nullptr},
    };
    for (const LookupCase &lookup : cases) {
        // The trace names the executable in any failure, since every case shares the same
        // assertion lines.
        SCOPED_TRACE(QString::fromStdU16String(lookup.executable).toStdString());
        const std::optional<ApplicationInfo> found = catalog->Find(lookup.executable, "C");
        // ASSERT ends the loop on the first wrong presence, so the name and icon checks below
        // never read an empty optional.
        ASSERT_EQ(found.has_value(), lookup.name != nullptr);
        if (found) {
            EXPECT_EQ(found->name, lookup.name);
            // An entry without an Icon key is expected to report an empty icon.
            EXPECT_EQ(found->icon, lookup.icon);
        }
    }
}

TEST_F(ApplicationCatalogTest, NamesAProgramInTheLocaleThatFitsBest)
{
    WriteEntry(u"data"_s, u"viewer.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\nName[de_AT]=Anzeiger\n"
               "Name[sr]=\xd0\x9f\xd1\x80\xd0\xb5\xd0\xb3\xd0\xbb\xd0\xb5\xd0\xb4\nName[sr@latin]=Pregled\n"
               "Exec=viewer\n");
    // The folder is given directly, so the environment plays no part in this test.
    const std::unique_ptr<ApplicationCatalog> catalog = CreateApplicationCatalog({Folder(u"data"_s)});
    catalog->Refresh();

    // de_DE has no key of its own and falls back to Name[de]; "de_AT.UTF-8" drops its encoding and
    // matches Name[de_AT]; "sr_RS@latin" falls to Name[sr@latin] and "sr_RS" to Name[sr]; fr_FR
    // and the empty locale have no key and get the plain Name.
    const std::pair<std::string_view, std::u16string_view> cases[] = {
        {"de_DE", u"Betrachter"}, {"de_AT", u"Anzeiger"},      {"de_AT.UTF-8", u"Anzeiger"},
        {"de", u"Betrachter"},    {"sr_RS@latin", u"Pregled"}, {"sr_RS", u"\u041f\u0440\u0435\u0433\u043b\u0435\u0434"},
        {"sr@latin", u"Pregled"}, {"fr_FR", u"Viewer"},        {"", u"Viewer"},
    };
    for (const auto &[locale, name] : cases)
        EXPECT_EQ(NameOf(*catalog, u"viewer", locale), name) << locale;
}

TEST_F(ApplicationCatalogTest, ARefreshReadsTheEntriesAddedSinceTheLastOne)
{
    WriteEntry(u"data"_s, u"first.desktop"_s, "[Desktop Entry]\nType=Application\nName=First\nExec=first\n");
    // "later" does not exist yet when the catalog is made; a later Refresh must still pick it up
    // once it appears.
    const std::unique_ptr<ApplicationCatalog> catalog =
        CreateApplicationCatalog({Folder(u"data"_s), Folder(u"later"_s)});
    catalog->Refresh();
    EXPECT_EQ(NameOf(*catalog, u"first"), u"First");
    // "second" is in no folder yet, so the first Refresh cannot know it.
    EXPECT_EQ(NameOf(*catalog, u"second"), u"-");

    // A folder made after the last look, and a file added beside a known one; the times are moved on so that a
    // coarse file system clock cannot hide the change.
    WriteEntry(u"later"_s, u"second.desktop"_s, "[Desktop Entry]\nType=Application\nName=Second\nExec=second\n");
    WriteEntry(u"data"_s, u"third.desktop"_s, "[Desktop Entry]\nType=Application\nName=Third\nExec=third\n");
    const std::filesystem::path applications = Folder(u"data"_s) / "applications";
    std::filesystem::last_write_time(applications,
                                     std::filesystem::last_write_time(applications) + std::chrono::seconds(2));
    // The second Refresh must find the entry of the newly made folder and the file added beside a
    // known one, and must still keep "first".
    catalog->Refresh();
    EXPECT_EQ(NameOf(*catalog, u"first"), u"First");
    EXPECT_EQ(NameOf(*catalog, u"second"), u"Second");
    EXPECT_EQ(NameOf(*catalog, u"third"), u"Third");
}

} // namespace
} // namespace corvane::platform
