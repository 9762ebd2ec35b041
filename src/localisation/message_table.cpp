/*
 * Builds the English message table and prepares message texts for display. DefaultConstantList
 * creates MessageTableRows empty strings and fills only the rows named in MessageRow, so each text
 * sits at its table number. MessagePrepare expands line-break markers and logs a failure instead
 * of throwing.
 */
#include "localisation/message_table.h"

#include "diagnostics/logwriter.h"

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

QStringList DefaultConstantList()
{
    static const std::pair<int, QString> EnglishRows[] = {
        {MessageRow::No, u"No"_s},
        {MessageRow::Sec, u"sec"_s},
        {MessageRow::Min, u"min"_s},
        {MessageRow::Hrs, u"hrs"_s},
        {MessageRow::Cancel, u"Cancel"_s},
        {MessageRow::Stop, u"Stop"_s},
        {MessageRow::Exit, u"Exit"_s},
        {MessageRow::SpecifyCorrectPath, u"Please specify the correct path"_s},
        {MessageRow::CopySettingsFiles, u"Do you want to copy all files with these settings?"_s},
        {MessageRow::Restart, u"Restart"_s},
        {MessageRow::Action, u"Action"_s},
    };
    // Starts as MessageTableRows empty strings; each MessageRow value must stay below that count,
    // since operator[] does not grow the list.
    QStringList rows(MessageTableRows);
    for (const auto &[row, text] : EnglishRows)
        rows[row] = text;
    return rows;
}

QString MessagePrepare(const QString &text)
{
    QString result = text;
    try {
        // Replaces every occurrence, so "a#10#13b" becomes "a", CR LF, "b"; on failure the text is
        // returned unchanged.
        result.replace(u"#10#13"_s, u"\r\n"_s);
    } catch (const std::exception &) {
        CommonLogErrorEvent(u"MessagePrepare"_s, u"Common error"_s, u"Msg="_s + text);
    }
    return result;
}

} // namespace corvane
