/*
 * Holds an INI file in memory as a list of blocks: block 0 has the lines before the first header,
 * and each later block has one header and the lines under it. Every line keeps its raw text, so
 * UpdateFile writes unchanged lines back exactly as read. Load reads and decodes the bytes, Parse
 * splits them into blocks and marks "key=value" lines as entries, and Reindex builds the lookup
 * from case-folded section and key names to the block and line of each name's first occurrence.
 * Readers go through FindSection and FindEntry; WriteString edits a found line or inserts a new
 * one. Because the index stores line positions, any insertion that shifts lines has to be followed
 * by reindexing.
 */
#include "support/ini_file.h"

#include "diagnostics/logwriter.h"
#include "diagnostics/user_notice.h"
#include "platform/atomic_file.h"
#include "support/brix_utils.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

using platform::TextEncoding;

constexpr char16_t Quote = u'"';
constexpr char16_t CommentMark = u';';
constexpr char16_t SectionOpen = u'[';
constexpr char16_t SectionClose = u']';
constexpr char16_t Separator = u'=';
constexpr QStringView LineEnd = u"\r\n";
constexpr QStringView HexPrefix = u"0x";
constexpr int HexBase = 16;
constexpr int DecimalBase = 10;
// Eight hex digits fill 32 bits, so "0xFFFFFFFF" is the longest accepted; "0x000000001" is refused
// by its length even though its value fits.
constexpr qsizetype MaxHexDigits = 8;

// Every section and key lookup goes through this, so "Main", "MAIN" and "main" all find the same
// section.
QString Fold(const QString &name)
{
    return name.toCaseFolded();
}

// A line counts as blank when nothing is left after Trim; blank lines are where a section's new
// keys must not be placed.
bool IsBlank(const QString &raw)
{
    return Trim(raw).isEmpty();
}

bool HasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// Decimal, or hexadecimal after "0x", with an optional sign; hexadecimal may use all 32 bits.
std::optional<std::int32_t> ParseInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    bool ok = false;
    qint64 magnitude = 0;
    if (text.startsWith(HexPrefix, Qt::CaseInsensitive)) {
        text = text.mid(HexPrefix.size());
        // "0x" alone is not a number.
        if (text.isEmpty() || text.size() > MaxHexDigits)
            return std::nullopt;
        // The unsigned value is cast to 32 bits before the sign is applied: "0xFFFFFFFF" gives -1,
        // "0x80000000" gives -2147483648, and "-0xFFFFFFFF" gives 1.
        magnitude = static_cast<std::int32_t>(text.toUInt(&ok, HexBase));
    } else {
        // toLongLong would accept blanks and a second sign; only digits are a number here.
        for (const QChar c : text) {
            // Empty text passes this loop, but toLongLong then reports failure, so an empty or
            // missing value falls back to the default.
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        // More digits than 64 bits can hold make ok false.
        magnitude = text.toLongLong(&ok, DecimalBase);
    }
    if (!ok)
        return std::nullopt;
    const qint64 value = negative ? -magnitude : magnitude;
    // The range check runs after the sign is applied: "-2147483648" is accepted and "2147483648"
    // is refused.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Produces the bytes UpdateFile writes: the encoding's byte order mark, if it has one, followed by
// the text.
std::string Encode(const QString &text, TextEncoding encoding)
{
    std::string bytes;
    const auto appendUtf16 = [&](bool littleEndian) {
        bytes.reserve(bytes.size() + static_cast<std::size_t>(text.size()) * 2);
        for (const QChar c : text) {
            // Each UTF-16 unit is split into two bytes, and the endianness decides their order; a
            // surrogate pair passes through as two units.
            const char low = static_cast<char>(c.unicode() & 0xFF);
            const char high = static_cast<char>(c.unicode() >> 8);
            bytes.push_back(littleEndian ? low : high);
            bytes.push_back(littleEndian ? high : low);
        }
    };
    switch (encoding) {
    case TextEncoding::Utf16LE:
        bytes = platform::Utf16LeBom;
        appendUtf16(true);
        break;
    case TextEncoding::Utf16BE:
        bytes = platform::Utf16BeBom;
        appendUtf16(false);
        break;
    case TextEncoding::Utf8WithBom:
        bytes = platform::Utf8Bom;
        // Whatever the file's original bytes were, the text is written back as UTF-8.
        bytes += text.toStdString();
        break;
    case TextEncoding::Utf8:
        bytes = text.toStdString();
        break;
    }
    return bytes;
}

// Used only to lend a mark to a file that has none, so that DecodeTextKeeping reads it in the
// requested encoding; plain UTF-8 has no mark and adds nothing.
std::string_view BomOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return platform::Utf16LeBom;
    case TextEncoding::Utf16BE:
        return platform::Utf16BeBom;
    case TextEncoding::Utf8WithBom:
        return platform::Utf8Bom;
    case TextEncoding::Utf8:
        break;
    }
    return {};
}

} // namespace

TBrixMemIniFile::TBrixMemIniFile(const QString &fileName, std::optional<TextEncoding> encoding, std::size_t maxSize)
    : m_fileName(fileName)
{
    // m_fileName has to be set first, because Load reads the file it names.
    Load(encoding, maxSize);
}

void TBrixMemIniFile::Load(std::optional<TextEncoding> encoding, std::size_t maxSize)
{
    // A missing file opened without a requested encoding keeps UTF-16LE, which is the encoding a
    // new file is written in.
    m_encoding = encoding.value_or(TextEncoding::Utf16LE);
    if (m_fileName.isEmpty()) {
        // No file named: an empty INI file, as for a missing one.
        Parse({});
        return;
    }
    // errno is cleared so that a read failure which sets no error is reported as EIO and not as an
    // earlier, unrelated error.
    errno = 0;
    const std::optional<std::string> bytes = platform::ReadFileBytes(PathFromText(m_fileName), maxSize);
    if (!bytes) {
        const int error = errno != 0 ? errno : EIO;
        // A file that is too large counts as damage, not as a read error, so UpdateFile may still
        // replace it after setting it aside.
        if (error == EFBIG) {
            m_damage = Damage::TooLarge;
            CommonLogErrorEvent(u"TBrixMemIniFile.Create"_s, u"File is too large, not read"_s,
                                u"File="_s + m_fileName + u", Limit="_s + QString::number(maxSize), true,
                                static_cast<std::uint32_t>(error));
            NoticeProblem(m_fileName.toStdU16String(),
                          u"The file is too large to be a valid file of this program and was not read; defaults are "
                          u"used. It will be moved aside as a \".damaged\" file before it is saved again.");
        } else if (error != ENOENT) {
            // A nonzero m_readError makes UpdateFile refuse to write, so the unread file is never
            // overwritten with defaults.
            m_readError = error;
            CommonLogErrorEvent(u"TBrixMemIniFile.Create"_s, u"Can't read file"_s, u"File="_s + m_fileName, true,
                                static_cast<std::uint32_t>(error));
            NoticeProblem(m_fileName.toStdU16String(),
                          u"The file could not be read (%1); defaults are used and the file is left as it is."_s
                              .arg(SystemErrorText(static_cast<std::uint32_t>(error)))
                              .toStdU16String());
        }
        Parse({});
        return;
    }
    const TextEncoding found = platform::DetectEncoding(*bytes);
    // DetectEncoding answers Utf8 for a file without a mark, so any other answer means a mark was
    // found.
    const bool hasBom = found != TextEncoding::Utf8;
    // When an encoding was requested, m_encoding keeps it even if the file's mark names a
    // different one: a UTF-16BE file opened as Utf8 is decoded by its mark but written back as
    // UTF-8.
    if (!encoding && hasBom)
        m_encoding = found;
    else if (!encoding)
        m_encoding = TextEncoding::Utf8;
    // A file without a byte order mark is read in the encoding asked for, by lending it that encoding's mark.
    const platform::DecodedText decoded = hasBom || !encoding
                                              ? platform::DecodeTextKeeping(*bytes)
                                              : platform::DecodeTextKeeping(std::string(BomOf(*encoding)) + *bytes);
    // Either kind of repair marks the file Repaired, so the first UpdateFile keeps a copy of the
    // original.
    if (decoded.legacy || decoded.repaired) {
        m_damage = Damage::Repaired;
        const QString how = decoded.legacy ? u"not valid UTF-8, read as Windows-1252"_s : u"odd length, repaired"_s;
        CommonLogErrorEvent(u"TBrixMemIniFile.Create"_s, u"File is not valid text"_s,
                            u"File="_s + m_fileName + u", "_s + how);
        NoticeProblem(
            m_fileName.toStdU16String(),
            u"The file is not valid text (%1). Its original is kept beside it as a \".damaged\" copy before it is saved again."_s
                .arg(how)
                .toStdU16String());
    }
    Parse(platform::SplitLines(decoded.text));
}

void TBrixMemIniFile::Parse(const std::vector<std::u16string> &lines)
{
    m_blocks.clear();
    // Block 0 has no header; its lines are never made entries, so keys before the first section
    // are kept but cannot be read.
    m_blocks.push_back(Block{});
    for (const std::u16string &text : lines) {
        Line line;
        // Copied unit for unit: fromStdU16String would read a leading U+FEFF or U+FFFE as a byte order mark,
        // dropping it or byte-swapping the whole line, and the rewrite would then corrupt the line.
        line.raw = QStringView(text).toString();
        const QString trimmed = Trim(line.raw);
        // Example: "  [ Main ]  " opens section "Main", and its header keeps the raw spacing for
        // the rewrite; "[]" opens a section with an empty name.
        if (trimmed.startsWith(SectionOpen) && trimmed.endsWith(SectionClose) && trimmed.size() >= 2) {
            Block block;
            block.name = Trim(trimmed.mid(1, trimmed.size() - 2));
            block.hasHeader = true;
            block.header = line.raw;
            m_blocks.push_back(std::move(block));
            continue;
        }
        const qsizetype separator = trimmed.indexOf(Separator);
        // Comment lines and lines without "=" stay plain lines and are written back unchanged.
        if (m_blocks.back().hasHeader && !trimmed.startsWith(CommentMark) && separator >= 0) {
            line.entry = true;
            // The split happens at the first "=", so "a = b = c" gives key "a" and value "b = c".
            line.key = Trim(trimmed.left(separator));
            line.value = Trim(trimmed.mid(separator + 1));
        }
        m_blocks.back().lines.push_back(std::move(line));
    }
    Reindex();
}

void TBrixMemIniFile::Reindex()
{
    // The index is rebuilt from scratch, and sections are numbered in the order their names first
    // appear.
    m_sections.clear();
    m_sectionIndex.clear();
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const Block &block = m_blocks[b];
        if (!block.hasHeader)
            continue;
        const QString folded = Fold(block.name);
        // A repeated header joins the first section of that name, and its block is added to that
        // section's blocks.
        if (!m_sectionIndex.contains(folded)) {
            m_sectionIndex.insert(folded, m_sections.size());
            m_sections.push_back(SectionIndex{block.name, {}, {}, {}});
        }
        m_sections[m_sectionIndex.value(folded)].blocks.push_back(b);
        for (std::size_t l = 0; l < block.lines.size(); ++l) {
            if (block.lines[l].entry)
                IndexEntry(b, l);
        }
    }
}

// Expects the block's section to be indexed already. Only the first occurrence of a key is
// recorded: later duplicates stay in the file but are never read or written, and keyOrder keeps
// the first spelling.
void TBrixMemIniFile::IndexEntry(std::size_t block, std::size_t line)
{
    SectionIndex &section = m_sections[m_sectionIndex.value(Fold(m_blocks[block].name))];
    const QString &key = m_blocks[block].lines[line].key;
    const QString folded = Fold(key);
    if (!section.keys.contains(folded)) {
        section.keys.insert(folded, EntryPosition{block, line});
        section.keyOrder.append(key);
    }
}

const TBrixMemIniFile::SectionIndex *TBrixMemIniFile::FindSection(const QString &section) const
{
    const auto it = m_sectionIndex.constFind(Fold(section));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

const TBrixMemIniFile::Line *TBrixMemIniFile::FindEntry(const QString &section, const QString &ident) const
{
    const SectionIndex *index = FindSection(section);
    if (!index)
        return nullptr;
    const auto it = index->keys.constFind(Fold(ident));
    // The result points into m_blocks, so it stays valid only until the next insertion or Reindex.
    return it == index->keys.constEnd() ? nullptr : &m_blocks[it->block].lines[it->line];
}

// Returns the value as stored, with any quotation marks still in place.
QString TBrixMemIniFile::RawValue(const QString &section, const QString &ident, const QString &def) const
{
    const Line *line = FindEntry(section, ident);
    return line ? line->value : def;
}

QString TBrixMemIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    QString value = RawValue(section, ident, def);
    // The length must be above 2: '"abc"' becomes abc, while '""' and a lone '"' are returned as
    // they are.
    if (value.size() > 2 && value.front() == Quote && value.back() == Quote)
        value = value.mid(1, value.size() - 2);
    return value;
}

std::int32_t TBrixMemIniFile::ReadInteger(const QString &section, const QString &ident, std::int32_t def) const
{
    // Passing an empty default makes a missing key reach ParseInteger as empty text and fall back
    // to def; a quoted '"12"' still reads as 12.
    const QString text = ReadString(section, ident, QString());
    return ParseInteger(text).value_or(def);
}

bool TBrixMemIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    // A value that is not a number gives def, while "0" gives false and any other number gives
    // true.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

// A new key goes after the section's last key (or its last non-blank line), before the blank lines that part it
// from the next section.
std::size_t TBrixMemIniFile::InsertPosition(const Block &block) const
{
    // Example: for the lines [a=1, ;note, blank], the new key goes at 1, right after a=1; for
    // [;note, blank] it also goes at 1; in a section that has only blank lines it goes first.
    for (std::size_t l = block.lines.size(); l > 0; --l) {
        if (block.lines[l - 1].entry)
            return l;
    }
    for (std::size_t l = block.lines.size(); l > 0; --l) {
        if (!IsBlank(block.lines[l - 1].raw))
            return l;
    }
    return 0;
}

bool TBrixMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value) || ident.contains(Separator)) {
        // Written out, such a text would end its line and could start a section or key of its own.
        CommonLogErrorEvent(u"TBrixMemIniFile.WriteString"_s, u"Text can't be stored"_s,
                            u"Section="_s + section + u", Key="_s + ident);
        return false;
    }
    const SectionIndex *index = FindSection(section);
    if (index) {
        const auto it = index->keys.constFind(Fold(ident));
        if (it != index->keys.constEnd()) {
            // Only the first occurrence of the key is changed; the changed flag makes UpdateFile
            // write "key=value" from the trimmed key, which drops the original spacing around "=".
            Line &line = m_blocks[it->block].lines[it->line];
            // The value is stored as given, with no quotation marks added, so writing '"x"' and
            // then reading gives x.
            line.value = value;
            line.changed = true;
            return true;
        }
    }
    std::size_t blockNumber = 0;
    if (index) {
        // A section split by repeated headers receives new keys in its last block.
        blockNumber = index->blocks.back();
    } else {
        Block block;
        block.name = section;
        block.hasHeader = true;
        // The header is built from the name as given, with no trimming.
        block.header = QChar(SectionOpen) + section + QChar(SectionClose);
        // Sections are parted by a blank line, as a new file's are.
        Block &last = m_blocks.back();
        // Block 0 never gets a separator; a section block gets an empty line only when it does not
        // already end in a blank one. An empty Line is written as an empty line.
        if (last.hasHeader && (last.lines.empty() || last.lines.back().entry || !IsBlank(last.lines.back().raw)))
            last.lines.push_back(Line{});
        m_blocks.push_back(std::move(block));
        blockNumber = m_blocks.size() - 1;
        // No line has moved, so the new section is indexed directly without a Reindex.
        m_sectionIndex.insert(Fold(section), m_sections.size());
        m_sections.push_back(SectionIndex{section, {blockNumber}, {}, {}});
    }
    Block &block = m_blocks[blockNumber];
    const std::size_t position = InsertPosition(block);
    block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(position),
                       Line{QString(), ident, value, true, true});
    // A key appended at the block's end moves nothing, so only it needs indexing; otherwise the
    // stored positions of the lines after it are rebuilt.
    if (position + 1 == block.lines.size()) {
        IndexEntry(blockNumber, position);
    } else {
        Reindex(); // the lines after it moved
    }
    return true;
}

void TBrixMemIniFile::WriteInteger(const QString &section, const QString &ident, std::int32_t value)
{
    // Decimal text holds no line break, so only the section or the key can make this write be
    // refused.
    WriteString(section, ident, QString::number(value));
}

void TBrixMemIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? u"1"_s : u"0"_s);
}

bool TBrixMemIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TBrixMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return FindEntry(section, ident) != nullptr;
}

QStringList TBrixMemIniFile::ReadSections() const
{
    QStringList names;
    // Each section is listed once, spelled as it first appears, even when its header is repeated.
    for (const SectionIndex &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList TBrixMemIniFile::ReadSection(const QString &section) const
{
    const SectionIndex *index = FindSection(section);
    return index ? index->keyOrder : QStringList();
}

QStringList TBrixMemIniFile::ReadSectionValues(const QString &section) const
{
    QStringList rows;
    const SectionIndex *index = FindSection(section);
    if (!index)
        return rows;
    for (const QString &key : index->keyOrder)
        rows.append(key + QChar(Separator) + RawValue(section, key, QString()));
    return rows;
}

bool TBrixMemIniFile::UpdateFile()
{
    if (m_readError != 0) {
        // What could not be read cannot be written back: replacing the file would lose it.
        CommonLogErrorEvent(u"TBrixMemIniFile.UpdateFile"_s, u"File was not read, not replaced"_s,
                            u"File="_s + m_fileName, true, static_cast<std::uint32_t>(m_readError));
        return false;
    }
    QString text;
    // Block 0 has no header line to write.
    for (const Block &block : m_blocks) {
        if (block.hasHeader)
            text += block.header + LineEnd;
        for (const Line &line : block.lines) {
            // Every line ends with CRLF, the last one included, whatever line ends the file had
            // when it was read.
            if (line.changed)
                text += line.key + QChar(Separator) + line.value + LineEnd;
            else
                text += line.raw + LineEnd;
        }
    }
    // If the damaged file cannot be set aside, nothing is written and the file keeps its content.
    if (m_damage != Damage::None && !SetAside())
        return false;
    // A nonzero result is the system error number.
    if (const int error = platform::ReplaceFileContent(PathFromText(m_fileName), Encode(text, m_encoding))) {
        CommonLogErrorEvent(u"TBrixMemIniFile.UpdateFile"_s, u"Can't write file"_s, u"File="_s + m_fileName, true,
                            static_cast<std::uint32_t>(error));
        NoticeProblem(m_fileName.toStdU16String(),
                      u"The file could not be saved (%1); it keeps its earlier content. The program goes on running."_s
                          .arg(SystemErrorText(static_cast<std::uint32_t>(error)))
                          .toStdU16String());
        return false;
    }
    return true;
}

// Keeps the damaged file before the first rewrite replaces it; without a kept copy nothing is replaced.
bool TBrixMemIniFile::SetAside()
{
    const std::filesystem::path file = PathFromText(m_fileName);
    std::error_code missing;
    // If the file no longer exists there is nothing to keep, and the damage mark is cleared.
    if (!std::filesystem::exists(file, missing)) {
        m_damage = Damage::None; // gone meanwhile: nothing left to keep
        return true;
    }
    // A file that was too large is moved aside as it is, while a repaired file is copied.
    const platform::SetAsideResult kept = platform::SetAsideDamagedFile(file, m_damage == Damage::TooLarge);
    if (kept.error != 0) {
        CommonLogErrorEvent(u"TBrixMemIniFile.UpdateFile"_s, u"Damaged file could not be kept, not replaced"_s,
                            u"File="_s + m_fileName, true, static_cast<std::uint32_t>(kept.error));
        NoticeProblem(m_fileName.toStdU16String(),
                      u"The damaged file could not be kept aside (%1), so it was not replaced."_s
                          .arg(SystemErrorText(static_cast<std::uint32_t>(kept.error)))
                          .toStdU16String());
        return false;
    }
    CommonLogRunEvent(u"TBrixMemIniFile.UpdateFile"_s,
                      u"Damaged file kept as "_s + QString::fromStdU16String(kept.copy.u16string()));
    // Clearing the mark means only the first successful UpdateFile sets the file aside.
    m_damage = Damage::None;
    return true;
}

} // namespace corvane
