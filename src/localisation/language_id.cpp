/*
 * Maps a locale to a numeric language identifier and an identifier to a language file name, using
 * two constant tables searched in order. LanguageIdForLocale returns the id of the first LocaleIds
 * row whose language matches and whose territory and script either match or are wildcards.
 * LanguageFileForId then finds the LanguageFiles row that lists that id, falling back to
 * english.lng. Chaining the two turns the user's locale into the file the translator can offer.
 */
#include "localisation/language_id.h"

#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Groups every identifier that shares one language file.
struct FileForIds
{
    std::initializer_list<int> ids;
    const char16_t *file;
};

// Scanned top to bottom, so an identifier listed in two rows would take the earlier row's file.
const FileForIds LanguageFiles[] = {
    {{1028, 2052, 3076, 4100, 5124}, u"chinese.lng"},
    {{1029}, u"czech.lng"},
    {{1031, 2055, 3079, 4103, 5127}, u"german.lng"},
    {{1034}, u"spanish.lng"},
    {{1036, 2060, 3084, 4108, 5132, 6156, 7180}, u"french.lng"},
    {{1040, 2064}, u"italian.lng"},
    {{1043, 2067}, u"dutch.lng"},
    {{1045}, u"polish.lng"},
    {{1046, 2070}, u"portuguese-br.lng"},
    {{1049, 2073}, u"russian.lng"},
    {{1051}, u"slovak.lng"},
    {{1055}, u"turkish.lng"},
    {{1058}, u"ukrainian.lng"},
    {{1081}, u"hindi.lng"},
    {{2074, 3098}, u"serbian.lng"},
};

// One identifier per locale the table tells apart. Rows with AnyTerritory give the language's default
// variant; a row with a script applies only to that script.
struct LocaleId
{
    QLocale::Language language;
    QLocale::Territory territory;
    QLocale::Script script;
    int id;
};

constexpr auto Any = QLocale::AnyTerritory;
constexpr auto AnyScript = QLocale::AnyScript;

// Order matters because the first matching row wins: each territory or script row comes before its
// language's wildcard row. Moving the German AnyTerritory row up would give Swiss German 1031
// instead of 2055. Serbian in Latin script gives 2074; any other script falls through to 3098.
const LocaleId LocaleIds[] = {
    {QLocale::Chinese, QLocale::Taiwan, AnyScript, 1028},
    {QLocale::Chinese, QLocale::HongKong, AnyScript, 3076},
    {QLocale::Chinese, QLocale::Singapore, AnyScript, 4100},
    {QLocale::Chinese, QLocale::Macao, AnyScript, 5124},
    {QLocale::Chinese, Any, AnyScript, 2052},
    {QLocale::Czech, Any, AnyScript, 1029},
    {QLocale::German, QLocale::Switzerland, AnyScript, 2055},
    {QLocale::German, QLocale::Austria, AnyScript, 3079},
    {QLocale::German, QLocale::Luxembourg, AnyScript, 4103},
    {QLocale::German, QLocale::Liechtenstein, AnyScript, 5127},
    {QLocale::German, Any, AnyScript, 1031},
    {QLocale::Spanish, Any, AnyScript, 1034},
    {QLocale::French, QLocale::Belgium, AnyScript, 2060},
    {QLocale::French, QLocale::Canada, AnyScript, 3084},
    {QLocale::French, QLocale::Switzerland, AnyScript, 4108},
    {QLocale::French, QLocale::Luxembourg, AnyScript, 5132},
    {QLocale::French, QLocale::Monaco, AnyScript, 6156},
    {QLocale::French, Any, AnyScript, 1036},
    {QLocale::Italian, QLocale::Switzerland, AnyScript, 2064},
    {QLocale::Italian, Any, AnyScript, 1040},
    {QLocale::Dutch, QLocale::Belgium, AnyScript, 2067},
    {QLocale::Dutch, Any, AnyScript, 1043},
    {QLocale::Polish, Any, AnyScript, 1045},
    {QLocale::Portuguese, QLocale::Portugal, AnyScript, 2070},
    {QLocale::Portuguese, Any, AnyScript, 1046},
    {QLocale::Russian, QLocale::Moldova, AnyScript, 2073},
    {QLocale::Russian, Any, AnyScript, 1049},
    {QLocale::Slovak, Any, AnyScript, 1051},
    {QLocale::Turkish, Any, AnyScript, 1055},
    {QLocale::Ukrainian, Any, AnyScript, 1058},
    {QLocale::Hindi, Any, AnyScript, 1081},
    {QLocale::Serbian, Any, QLocale::LatinScript, 2074},
    {QLocale::Serbian, Any, AnyScript, 3098},
    {QLocale::English, Any, AnyScript, 1033},
    {QLocale::C, Any, AnyScript, 1033}, // the POSIX locale speaks English
};

} // namespace

// Linear scan over every id of every row. For example, 3084 is found in the french row and gives
// french.lng, while 1033, which no row lists, falls through to english.lng.
QString LanguageFileForId(int languageId)
{
    for (const FileForIds &row : LanguageFiles) {
        for (const int id : row.ids) {
            if (id == languageId)
                return QString::fromUtf16(row.file);
        }
    }
    return u"english.lng"_s;
}

// A language with no row, such as Japanese, returns 0, which LanguageFileForId turns into
// english.lng.
int LanguageIdForLocale(const QLocale &locale)
{
    for (const LocaleId &row : LocaleIds) {
        if (row.language != locale.language())
            continue;
        // AnyTerritory in a row is a wildcard, while the locale's own territory is compared
        // exactly.
        if (row.territory != Any && row.territory != locale.territory())
            continue;
        if (row.script != AnyScript && row.script != locale.script())
            continue;
        return row.id;
    }
    return 0;
}

} // namespace corvane
