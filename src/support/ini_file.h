#pragma once

#include "platform/textfile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

/// An INI file held in memory: read completely when created, written back by UpdateFile.
/// Section and key names compare without regard to case. Lines are trimmed when read and split at the first "=";
/// lines beginning with ";" are comments. Rewriting keeps the file's sections, keys, order, comments and every
/// line it could not understand; a duplicate section continues the first, and of duplicate keys the first counts.
class TBrixMemIniFile final
{
public:
    /// The largest file read by default: far above any settings file the program writes.
    static constexpr std::size_t DefaultMaxSize = 256 * 1024;

    /// Reads the file, deciding its encoding by the byte order mark; a file without one is read as encoding, or as
    /// UTF-8 when none is given. A missing or unreadable file gives an empty one. UpdateFile writes in encoding, else
    /// in the encoding the file was found in, and a new file as UTF-16LE with a byte order mark.
    /// Nothing is lost in reading: UTF-8 that is not well formed is read as Windows-1252 (and rewritten as UTF-8).
    /// Such a file, and one larger than maxSize bytes (which is not read at all), counts as damaged: the first
    /// UpdateFile keeps it as "<name>.damaged-<date>" beside it (a copy, or the file itself when too large) before
    /// replacing it. Damage and read errors give one error-log entry and are told to the user once.
    explicit TBrixMemIniFile(const QString &fileName, std::optional<platform::TextEncoding> encoding = std::nullopt,
                             std::size_t maxSize = DefaultMaxSize);
    TBrixMemIniFile(const TBrixMemIniFile &) = delete;
    TBrixMemIniFile &operator=(const TBrixMemIniFile &) = delete;

    /// The file's path as given.
    const QString &FileName() const { return m_fileName; }
    /// The encoding UpdateFile writes.
    platform::TextEncoding Encoding() const { return m_encoding; }
    /// The system's error number when the file exists but could not be read; 0 otherwise.
    int ReadError() const { return m_readError; }
    /// Whether the file was read only by repair (not valid text) or not read for its size; UpdateFile sets it aside.
    bool IsDamaged() const { return m_damage != Damage::None; }

    /// The value, without one pair of surrounding quotation marks; def when the key is missing (unquoted as well).
    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    /// The value as a decimal or "0x" hexadecimal integer; def when it is missing or not such a number.
    std::int32_t ReadInteger(const QString &section, const QString &ident, std::int32_t def) const;
    /// ReadInteger other than 0.
    bool ReadBool(const QString &section, const QString &ident, bool def) const;
    /// Sets a value, adding the section and the key when missing; false (nothing changed) for a line break in any
    /// of the three or an "=" in the key, which the file could not hold.
    bool WriteString(const QString &section, const QString &ident, const QString &value);
    /// Sets a value in decimal.
    void WriteInteger(const QString &section, const QString &ident, std::int32_t value);
    /// Sets a value as "1" or "0".
    void WriteBool(const QString &section, const QString &ident, bool value);

    /// Whether the section exists.
    bool SectionExists(const QString &section) const;
    /// Whether the section holds the key.
    bool ValueExists(const QString &section, const QString &ident) const;
    /// The names of all sections, in file order.
    QStringList ReadSections() const;
    /// The key names of a section, in file order.
    QStringList ReadSection(const QString &section) const;
    /// The section's keys as "key=value" rows, values as stored.
    QStringList ReadSectionValues(const QString &section) const;

    /// Writes the file in one step (a temporary file renamed over it), so it is never left half written. False, with
    /// an error line in the log, when that fails or when the file exists but could not be read when it was opened.
    bool UpdateFile();

private:
    struct Line
    {
        QString raw; // as read; written back unchanged unless the entry changed
        QString key;
        QString value;
        bool entry = false;
        bool changed = false;
    };
    struct Block
    {
        QString name;
        bool hasHeader = false; // false only for the lines before the first section
        QString header;
        std::vector<Line> lines;
    };
    struct EntryPosition
    {
        std::size_t block = 0;
        std::size_t line = 0;
    };
    struct SectionIndex
    {
        QString name; // spelling of the first occurrence
        std::vector<std::size_t> blocks;
        QHash<QString, EntryPosition> keys; // folded key -> first occurrence
        QStringList keyOrder;
    };

    void Load(std::optional<platform::TextEncoding> encoding, std::size_t maxSize);
    void Parse(const std::vector<std::u16string> &lines);
    void Reindex();
    void IndexEntry(std::size_t block, std::size_t line);
    const SectionIndex *FindSection(const QString &section) const;
    const Line *FindEntry(const QString &section, const QString &ident) const;
    QString RawValue(const QString &section, const QString &ident, const QString &def) const;
    std::size_t InsertPosition(const Block &block) const;

    enum class Damage
    {
        None,
        Repaired, // read in part by repair: a copy is kept
        TooLarge, // not read: the file itself is set aside
    };

    bool SetAside();

    QString m_fileName;
    Damage m_damage = Damage::None;
    platform::TextEncoding m_encoding = platform::TextEncoding::Utf16LE;
    int m_readError = 0;
    std::vector<Block> m_blocks;
    std::vector<SectionIndex> m_sections;
    QHash<QString, std::size_t> m_sectionIndex; // folded section name -> m_sections
};

} // namespace corvane
