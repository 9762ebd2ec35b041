// The session's autostart entry: the Exec line must start the program with "/startup" whatever its path holds,
// read back by the Desktop Entry format's own rules, and adding or removing it logs the documented texts.

#include "diagnostics/logwriter.h"
#include "engine/shutdown_settings.h"
#include "platform/autostart.h"
#include "platform/textfile.h"
#include "support/brix_utils.h"
#include "helpers/immutable_guard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// Lines are matched case-sensitively at their start, so localised keys such as Exec[xx]= are not
// counted.
constexpr std::string_view ExecKey = "Exec=";
// A fixed path. Where nothing exists there, ExpectValidEntry passes without running anything.
constexpr char Validator[] = "/usr/bin/desktop-file-validate";

// Undoes the escapes of a string value: \s \n \t \r \\. Any other escape is not defined by the format.
std::optional<std::string> UnescapeString(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        // A lone backslash at the end of the value, or any escape other than the five listed,
        // makes the value invalid. Example: `a\sb` unescapes to "a b".
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return text;
}

// Splits an unescaped Exec value into its arguments as a launcher does: blanks part them; a reserved character
// must be inside double quotes, where " ` $ \ take a backslash and nothing else may; "%%" is a percent sign and
// any other "%" a field code, which an autostart entry of ours never holds. Nothing for a line the format does not
// allow.
std::optional<std::vector<std::string>> SplitExec(std::string_view line)
{
    // These characters may appear only inside double quotes. The blank is missing from the list
    // because it parts arguments, and '%' is handled before this check is reached.
    constexpr std::string_view Reserved = "\t\n\"'\\><~|&;$*?#()`";
    constexpr std::string_view QuotedEscapes = "\"`$\\";
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A run of blanks ends at most one argument, because inArgument is false after the first
        // blank. An empty quoted string still counts as one empty argument, because the quote sets
        // inArgument.
        if (c == ' ') {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        // Quoted text joins the current argument: a"b c"d yields the single argument "ab cd".
        if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size())
                    return std::nullopt; // no closing quote
                if (line[i] == '"')
                    break;
                if (line[i] == '\\') {
                    if (++i == line.size() || QuotedEscapes.find(line[i]) == std::string_view::npos)
                        return std::nullopt;
                } else if (line[i] == '`' || line[i] == '$') {
                    return std::nullopt; // must be escaped even inside quotes
                } else if (line[i] == '%') {
                    // Inside quotes too, %% stands for one percent sign; the second '%' is the one
                    // appended.
                    if (++i == line.size() || line[i] != '%')
                        return std::nullopt;
                }
                current += line[i];
            }
            continue;
        }
        if (c == '%') {
            if (++i == line.size() || line[i] != '%')
                return std::nullopt;
            current += '%';
            continue;
        }
        if (Reserved.find(c) != std::string_view::npos)
            return std::nullopt;
        current += c;
    }
    // Example: "/opt/A B/x" /startup splits into /opt/A B/x and /startup.
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

// An unreadable file gives no lines. Lines are split on '\n' only, so a carriage return stays in
// the line, and a final newline adds no empty line: "a\nb\n" gives a and b.
std::vector<std::string> FileLines(const std::filesystem::path &file)
{
    const std::optional<std::string> bytes = platform::ReadFileBytes(file);
    std::vector<std::string> lines;
    if (!bytes)
        return lines;
    std::string_view rest(*bytes);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

class AutostartEntryTest : public ::testing::Test
{
protected:
    // Logs go into the temporary folder and are switched on, so each test reads only its own log.
    // TearDown saves them and detaches the folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        SetLogFolder(LogDir());
        SetWriteLogs(true);
    }
    void TearDown() override
    {
        SaveAllLogs(false);
        SetLogFolder(QString());
    }

    QString LogDir() const { return m_root.path() + u"/log/"_s; }
    std::filesystem::path Folder() const { return PathFromText(m_root.path() + u"/autostart"_s); }
    std::filesystem::path EntryFile() const { return Folder() / "corvane-shutdown.desktop"; }

    bool Add(const std::filesystem::path &program)
    {
        return CheckSimpleStartup(*m_entries, true, StartupCommand(program), QString::fromUtf16(AutostartEntryName));
    }
    bool Remove()
    {
        // Removal passes a fixed program path. The tests expect it to succeed both with and
        // without an existing entry.
        return CheckSimpleStartup(*m_entries, false, StartupCommand("/usr/bin/corvane-shutdown"),
                                  QString::fromUtf16(AutostartEntryName));
    }

    // The Exec values of the entry, string escapes undone.
    std::vector<std::string> ExecValues() const
    {
        std::vector<std::string> values;
        for (const std::string &line : FileLines(EntryFile())) {
            // The raw value after the key is kept with its escapes. Counting these lines shows
            // whether a newline in the path broke out as a second line.
            if (line.starts_with(ExecKey))
                values.push_back(line.substr(ExecKey.size()));
        }
        return values;
    }

    // The format's own validator (desktop-file-utils), where installed, finds nothing to complain about.
    void ExpectValidEntry() const
    {
        // Without the validator the check is skipped rather than failed.
        if (!QFile::exists(QString::fromLatin1(Validator)))
            return;
        QProcess validator;
        validator.start(QString::fromLatin1(Validator), {QString::fromStdString(EntryFile().native())});
        ASSERT_TRUE(validator.waitForFinished());
        EXPECT_EQ(validator.exitCode(), 0) << validator.readAllStandardOutput().toStdString();
    }

    QStringList LogLines() const
    {
        // Logs are saved before reading, as TearDown does, so lines written so far reach
        // shutdown.log.
        SaveAllLogs(false);
        QStringList result;
        if (const auto lines = platform::ReadTextLines(PathFromText(LogDir() + u"shutdown.log"_s))) {
            for (const std::u16string &line : *lines)
                result << QString::fromStdU16String(line);
        }
        return result;
    }
    bool LogContains(const QString &text) const
    {
        const QStringList lines = LogLines();
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(text); });
    }

    QTemporaryDir m_root;
    // Initialised after m_root because it is declared after it, so Folder() already sees the
    // temporary path.
    std::unique_ptr<platform::AutostartEntries> m_entries = platform::OpenAutostartEntries(Folder());
};

TEST_F(AutostartEntryTest, AnAwkwardProgramPathStillStartsTheProgramWithTheStartupSwitch)
{
    // Each path tries one hazard for the Exec line: blanks, double and single quotes, percent
    // signs and field codes, shell expansions, backslashes, command substitution, shell operators,
    // control characters, non-ASCII bytes and a trailing blank.
    const char *const programs[] = {
        "/usr/bin/corvane-shutdown",
        "/opt/Corvane Shutdown/corvane-shutdown",
        "/home/ann/\"quoted\" name/corvane-shutdown",
        "/home/o'brien/corvane-shutdown",
        "/tmp/100%/corvane-shutdown",
        "/tmp/%f %U %%/corvane-shutdown",
        "/tmp/$HOME/${PATH}/corvane-shutdown",
        "/tmp/back\\slash\\\\twice/corvane-shutdown",
        "/tmp/`id`/$(id)/corvane-shutdown",
        "/tmp/a;b&c|d>e<f~g*h?i#j/corvane-shutdown",
        "/tmp/line\nbreak/tab\there/cr\rhere/corvane-shutdown",
        "/tmp/\xc3\xbc"
        "mlaut \xc3\xb1/corvane-shutdown",
        "/tmp/trailing blank /corvane-shutdown",
    };
    for (const char *program : programs) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(Add(program));
        const std::vector<std::string> values = ExecValues();
        // The entry is rewritten for every path, so finding exactly one Exec line also shows that
        // Add replaces the file rather than appending to it.
        ASSERT_EQ(values.size(), 1u) << "one Exec line, whatever the path holds";
        const std::optional<std::string> unescaped = UnescapeString(values.front());
        ASSERT_TRUE(unescaped.has_value()) << values.front();
        const std::optional<std::vector<std::string>> arguments = SplitExec(*unescaped);
        ASSERT_TRUE(arguments.has_value()) << *unescaped;
        // Reading back through both stages must give exactly the original path followed by the
        // switch.
        EXPECT_THAT(*arguments, ::testing::ElementsAre(std::string(program), "/startup"));
        ExpectValidEntry();
    }
}

TEST_F(AutostartEntryTest, APlainPathIsWrittenAsItIsInAnApplicationEntryNamedAfterTheProgram)
{
    ASSERT_TRUE(Add("/usr/bin/corvane-shutdown"));
    const std::vector<std::string> lines = FileLines(EntryFile());
    EXPECT_THAT(lines, ::testing::Contains("[Desktop Entry]"));
    EXPECT_THAT(lines, ::testing::Contains("Type=Application"));
    EXPECT_THAT(lines, ::testing::Contains("Name=Corvane Shutdown"));
    // A path with nothing to escape appears verbatim.
    EXPECT_THAT(lines, ::testing::Contains("Exec=/usr/bin/corvane-shutdown /startup"));
    EXPECT_TRUE(LogContains(u"CheckSimpleStartup Parameters: begin"_s));
    EXPECT_TRUE(LogContains(u"Adding monitor to current user section"_s));
}

TEST_F(AutostartEntryTest, APathTheFormatCannotHoldWritesNoEntryAndIsLogged)
{
    // Not UTF-8: a desktop entry could only hold a different path.
    EXPECT_FALSE(Add("/tmp/latin1-\xe9t\xe9/corvane-shutdown"));
    // A failed Add leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(EntryFile()));
    EXPECT_TRUE(LogContains(u"WriteString current fail"_s));
}

TEST_F(AutostartEntryTest, RemovingLeavesAMissingEntryAloneAndWritesNothing)
{
    EXPECT_TRUE(Remove());
    // A removal with nothing to remove succeeds and does not log the removal text.
    EXPECT_FALSE(std::filesystem::exists(Folder())) << "removing never creates the folder";
    EXPECT_FALSE(LogContains(u"Remove from current user section"_s));

    ASSERT_TRUE(Add("/usr/bin/corvane-shutdown"));
    EXPECT_TRUE(Remove());
    EXPECT_FALSE(std::filesystem::exists(EntryFile()));
    EXPECT_TRUE(LogContains(u"Remove from current user section"_s));
}

TEST_F(AutostartEntryTest, AnEntryThatCannotBeChangedIsReportedAsAFailure)
{
    ASSERT_TRUE(Add("/usr/bin/corvane-shutdown"));
    const QString folder = QString::fromStdString(Folder().native());
    // With the folder guarded, both writing and deleting must fail, and the entry written before
    // the guard must remain unchanged.
    ImmutableGuard guard(folder);
    if (!guard.Active())
        GTEST_SKIP() << "this file system has no immutable flag";

    EXPECT_FALSE(Add("/opt/elsewhere/corvane-shutdown"));
    EXPECT_TRUE(LogContains(u"WriteString current fail"_s));
    EXPECT_FALSE(Remove());
    EXPECT_TRUE(LogContains(u"DeleteValue current fail"_s));
    EXPECT_THAT(ExecValues(), ::testing::ElementsAre("/usr/bin/corvane-shutdown /startup"))
        << "the entry stays as it was";
}

} // namespace
} // namespace corvane::test
