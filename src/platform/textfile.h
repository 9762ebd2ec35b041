#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's text files. It writes UTF-16LE files that start with the byte order mark FF FE and end
// every line with CR LF (the log files); it reads any text file it is given (INI files, language files,
// its own logs), deciding the encoding by the byte order mark and never failing on bad bytes.
namespace corvane::platform {

/// The byte order mark at the start of every UTF-16LE file the program creates.
inline constexpr std::string_view Utf16LeBom{"\xFF\xFE", 2};
/// The byte order mark of a UTF-16BE file.
inline constexpr std::string_view Utf16BeBom{"\xFE\xFF", 2};
/// The byte order mark of a UTF-8 file.
inline constexpr std::string_view Utf8Bom{"\xEF\xBB\xBF", 3};
/// What stands in for every byte sequence that is not valid text.
inline constexpr char16_t ReplacementCharacter = u'\uFFFD';

/// A file opened by Tnt_AssignFileW. Lines are buffered and reach the disk at Flush, Close or destruction.
class TextFile
{
public:
    TextFile() = default;
    TextFile(TextFile &&other) noexcept;
    TextFile &operator=(TextFile &&other) noexcept;
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    ~TextFile();

    /// Whether the file is open; a failed Tnt_AssignFileW yields a file that is not.
    bool IsOpen() const { return m_handle != InvalidHandle; }
    /// Writes out buffered lines; false if the file is not open or any write since opening has failed.
    bool Flush();
    /// Flushes and closes the file; false if it was not open or any write since opening has failed.
    bool Close();
    /// The system's error number of the first failed write (ENOSPC, EFBIG, EDQUOT ... here; the Win32 error code on
    /// Windows); 0 while none failed.
    int Error() const { return m_error; }

private:
    friend TextFile Tnt_AssignFileW(const std::filesystem::path &path, bool rewrite, bool forWrite);
    friend void Tnt_WriteLnW(TextFile &file, std::u16string_view text);

    using Handle = std::intptr_t;
    static constexpr Handle InvalidHandle = -1;

    explicit TextFile(Handle handle) : m_handle(handle) {}
    void Append(std::u16string_view text);
    /// Marks the file failed; the first failure's error number is the one kept.
    void Fail(int error);

    // What each backend does with its handles: 0 on success, otherwise the system's error number.
    static int WriteRaw(Handle handle, const char *data, std::size_t size);
    static int CloseRaw(Handle handle);

    Handle m_handle = InvalidHandle;
    bool m_failed = false;
    int m_error = 0;
    std::string m_buffer;
};

/// Opens a text file: for writing (created if missing, positioned at its end) or for reading (must exist).
/// With rewrite an existing file is deleted first. A file this call creates, or finds empty, while opening
/// for writing gets the byte order mark FF FE. A path that cannot name a file yields a file that is not open.
TextFile Tnt_AssignFileW(const std::filesystem::path &path, bool rewrite, bool forWrite);

/// Appends text as UTF-16LE followed by CR LF; does nothing if the file is not open. Errors show at Close.
void Tnt_WriteLnW(TextFile &file, std::u16string_view text);

/// The encodings the reader tells apart.
enum class TextEncoding
{
    Utf8,        ///< no byte order mark
    Utf8WithBom, ///< EF BB BF
    Utf16LE,     ///< FF FE
    Utf16BE,     ///< FE FF
};

/// The encoding that the start of bytes announces; text without a byte order mark counts as UTF-8.
TextEncoding DetectEncoding(std::string_view bytes);

/// Decodes bytes by their byte order mark, which is not part of the result; every ill-formed sequence,
/// unpaired surrogate or odd trailing byte becomes one U+FFFD.
std::u16string DecodeText(std::string_view bytes);

/// How DecodeTextKeeping read bytes.
struct DecodedText
{
    std::u16string text;
    TextEncoding encoding = TextEncoding::Utf8; ///< as DetectEncoding found it
    bool legacy = false;   ///< not valid UTF-8: read byte for byte as Windows-1252, so no byte is lost
    bool repaired = false; ///< some bytes could not be read (a UTF-16 text of odd length) and became U+FFFD
};

/// Decodes bytes without losing any: UTF-8 (with or without its mark) that is not well formed is read as
/// Windows-1252 instead, the code page such files come from, and unpaired UTF-16 surrogates are kept as they are.
DecodedText DecodeTextKeeping(std::string_view bytes);

/// Text as UTF-16LE bytes, without a byte order mark.
std::string EncodeUtf16Le(std::u16string_view text);

/// Windows-1252 as Windows decodes it: the five unassigned bytes become the C1 controls of the same number.
std::u16string DecodeWindows1252(std::string_view bytes);

/// The whole content of a file; nullopt if it cannot be opened or read (or is too big for memory), with errno
/// telling why (EISDIR for a folder, EFBIG for a file larger than maxSize bytes).
std::optional<std::string> ReadFileBytes(const std::filesystem::path &path,
                                         std::size_t maxSize = static_cast<std::size_t>(-1));

/// The whole text of a file decoded as DecodeText does; nullopt if it cannot be read.
std::optional<std::u16string> ReadTextFile(const std::filesystem::path &path);

/// Splits text into lines at CR LF, LF or a lone CR. A line end at the very end starts no further line,
/// so "a\r\n" is one line and the empty text none; the line ends are not part of the lines.
std::vector<std::u16string> SplitLines(std::u16string_view text);

/// ReadTextFile followed by SplitLines; nullopt if the file cannot be read.
std::optional<std::vector<std::u16string>> ReadTextLines(const std::filesystem::path &path);

} // namespace corvane::platform
