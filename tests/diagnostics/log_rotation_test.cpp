// The logs' rotation into their previous generations.

#include "logwriter_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {
struct RotationCase
{
    const char *name;
    std::size_t size;
    bool rotates;
};

void PrintTo(const RotationCase &c, std::ostream *os)
{
    *os << c.name;
}

class RotationTable : public LogWriterTest, public ::testing::WithParamInterface<RotationCase>
{};

// The existing main log is replaced by a fresh one during SaveAllLogs only when it is larger than
// 300000 bytes.
TEST_P(RotationTable, RotatesOnlyAbove300000Bytes)
{
    const RotationCase &c = GetParam();
    // The old main log starts with the FF FE byte order mark and is exactly c.size bytes long.
    const std::string old = "\xFF\xFE" + std::string(c.size - 2, 'a');
    PutBytes(MainLog(), old);
    // A prior previous generation shows whether the rotation replaced it.
    PutBytes(m_folder + u"shutdown_prev.log"_s, "older generation");

    m_writer.CommonLogRunEvent(u"New"_s);
    m_writer.SaveAllLogs(false);

    // On rotation the old file moves whole to shutdown_prev.log, and the new main log gets a fresh
    // mark. Otherwise the new lines are appended after the old bytes with no second mark.
    const std::string added = Utf16Le(Run(u"New"_s) + u"\r\n"_s + Flushed() + u"\r\n"_s);
    if (c.rotates) {
        EXPECT_EQ(FileBytes(m_folder + u"shutdown_prev.log"_s), old);
        EXPECT_EQ(FileBytes(MainLog()), "\xFF\xFE" + added);
    } else {
        EXPECT_EQ(FileBytes(m_folder + u"shutdown_prev.log"_s), "older generation");
        EXPECT_EQ(FileBytes(MainLog()), old + added);
    }
}

// The boundary: 300000 bytes stays in place, while one byte more rotates.
INSTANTIATE_TEST_SUITE_P(Table, RotationTable,
                         ::testing::Values(RotationCase{"Below", 299999, false},
                                           RotationCase{"Exactly300000", 300000, false},
                                           RotationCase{"Above", 300001, true}));

// No SaveAllLogs is called: the error call itself rotates the error log, moving the old 300001
// bytes to shutdown_error_prev.log, and starts a new file.
TEST_F(LogWriterTest, ErrorLogRotatesToItsOwnPreviousGeneration)
{
    const std::string old(300001, 'e');
    PutBytes(ErrorLog(), old);
    m_writer.CommonLogErrorEvent(u"Fn"_s, QString(), QString());
    EXPECT_EQ(FileBytes(m_folder + u"shutdown_error_prev.log"_s), old);
    EXPECT_EQ(FileBytes(ErrorLog()).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(FileLines(ErrorLog()).value(0), DateStamp() + u":  Err (common): Function: Fn"_s);
}

TEST_F(LogWriterTest, RotationWithAnUndeletablePreviousGenerationKeepsNoCopy)
{
    PutBytes(MainLog(), std::string(300001, 'a'));
    // A folder with content at shutdown_prev.log's name cannot be replaced by the old log. The
    // writer still starts the main log afresh, so the old lines are kept nowhere.
    ASSERT_TRUE(QDir(m_folder).mkpath(u"shutdown_prev.log/inside"_s));
    m_writer.CommonLogRunEvent(u"New"_s);
    m_writer.SaveAllLogs(false);
    EXPECT_THAT(FileLines(MainLog()), ElementsAre(Run(u"New"_s), Flushed()));
    EXPECT_TRUE(QFileInfo(m_folder + u"shutdown_prev.log"_s).isDir());
}

} // namespace
} // namespace corvane
