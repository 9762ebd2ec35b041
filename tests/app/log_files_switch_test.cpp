/*
 * Checks that LogFilesFor chooses the allowed log files from the first argument alone. Only the
 * exact lowercase erase switches restrict logging.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST(LogFilesFor, TheEraseSwitchesWriteNoLog)
{
    struct Case
    {
        QString firstArgument;
        LogFilesAllowed expected;
    };
    // A capitalised switch, a trailing space and an empty argument all fall to All, so the match
    // is exact.
    for (const Case &c :
         {Case{u"/eraseintel"_s, LogFilesAllowed::None}, Case{u"/erase"_s, LogFilesAllowed::NoneWhenPortable},
          Case{u"/erasefull"_s, LogFilesAllowed::NoneWhenPortable}, Case{u"/EraseIntel"_s, LogFilesAllowed::All},
          Case{u"/erase "_s, LogFilesAllowed::All}, Case{u"/startup"_s, LogFilesAllowed::All},
          Case{QString(), LogFilesAllowed::All}}) {
        SCOPED_TRACE(c.firstArgument.toStdString());
        EXPECT_EQ(LogFilesFor(c.firstArgument), c.expected);
    }
}

} // namespace
} // namespace corvane
