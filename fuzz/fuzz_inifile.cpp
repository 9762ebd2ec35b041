// The in-memory INI file: any bytes load without fault, every section and key it lists can be read, and writing
// the file back (as it stands, or with every value set again) and loading it anew keeps every readable value.
#include "fuzz_support.h"

#include "platform/textfile.h"
#include "support/ini_file.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {
namespace {

// The first input byte chooses how the file is opened and changed; the rest is the file.
constexpr std::uint8_t ForceUtf16LeFlag = 0x01; // as language files are opened
// Bit 0x02 of the mode byte sets every value again through RewriteValues before the file is
// written back, so the write path is exercised on top of the plain load-and-save path.
constexpr std::uint8_t RewriteValuesFlag = 0x02;

using Section = QPair<QString, QList<QPair<QString, QString>>>;

// Reads every listed section and key in order, so comparing two snapshots with != checks names,
// order and values together. Each key is also checked for whether it can be read, and whether
// ReadBool agrees with ReadInteger for it.
QList<Section> Snapshot(const TBrixMemIniFile &ini)
{
    QList<Section> sections;
    // The default passed to ReadString starts with U+FFFF, so a listed key whose lookup falls
    // through to the default shows up as this sentinel and is reported.
    const QString missing = u"\uFFFF missing"_s;
    for (const QString &section : ini.ReadSections()) {
        if (!ini.SectionExists(section))
            Fail("a listed section does not exist", section);
        Section entry{section, {}};
        for (const QString &key : ini.ReadSection(section)) {
            const QString value = ini.ReadString(section, key, missing);
            if (value == missing || !ini.ValueExists(section, key))
                Fail("a listed key cannot be read", section + u" / "_s + key);
            // ReadBool with default false must be true exactly when ReadInteger with default 0
            // gives a nonzero number, whatever text the value holds.
            const std::int32_t number = ini.ReadInteger(section, key, 0);
            if (ini.ReadBool(section, key, false) != (number != 0))
                Fail("ReadBool disagrees with ReadInteger", value);
            entry.second.append({key, value});
        }
        sections.append(entry);
    }
    return sections;
}

// Renders a snapshot as INI-like text for failure messages only; it is never loaded again.
QString Describe(const QList<Section> &sections)
{
    QString text;
    for (const Section &section : sections) {
        text += u'[' + section.first + u"]\n"_s;
        for (const auto &[key, value] : section.second)
            text += key + u'=' + value + u'\n';
    }
    return text;
}

void RewriteValues(TBrixMemIniFile &ini)
{
    for (const QString &section : ini.ReadSections()) {
        // Rows come back as "key=value" and are split at the first '=', so a value holding '='
        // stays whole: "a=b=c" gives key "a" and value "b=c".
        for (const QString &row : ini.ReadSectionValues(section)) {
            const qsizetype separator = row.indexOf(u'=');
            if (!ini.WriteString(section, row.left(separator), row.mid(separator + 1)))
                Fail("a value read from the file cannot be written back", row);
        }
    }
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An empty input has no mode byte, so there is nothing to test.
    if (size == 0)
        return;
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    // The same scratch file is overwritten for every input, so no earlier input's bytes can remain
    // in it.
    const std::filesystem::path file = ScratchFolder() / "settings.ini";
    WriteBytes(file, bytes);
    const QString fileName = QString::fromStdString(file.string());
    // Without the flag, nullopt leaves the choice of encoding to TBrixMemIniFile; with it, the
    // file is read as UTF-16LE.
    const std::optional<platform::TextEncoding> encoding =
        (mode & ForceUtf16LeFlag) ? std::optional(platform::TextEncoding::Utf16LE) : std::nullopt;

    TBrixMemIniFile ini(fileName, encoding);
    if (ini.ReadError() != 0)
        Fail("a readable file reports a read error");
    // Taken before any change, so both the rewrite check and the reload check compare against the
    // file as first loaded.
    const QList<Section> before = Snapshot(ini);
    if (mode & RewriteValuesFlag) {
        RewriteValues(ini);
        if (Snapshot(ini) != before)
            Fail("setting every value again changed a value", Describe(before));
    }
    if (!ini.UpdateFile())
        Fail("the file cannot be written back");

    // Reloaded with the same encoding argument, so the written bytes are read back the way the
    // original was.
    const TBrixMemIniFile reloaded(fileName, encoding);
    const QList<Section> after = Snapshot(reloaded);
    if (after != before)
        Fail("a value changed when the file was written and read again",
             u"before:\n"_s + Describe(before) + u"after:\n"_s + Describe(after));
}

} // namespace corvane::fuzz
