#include "diagnostics/logwriter.h"

#include "diagnostics/locale_format.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Constants are views of literals: the process-wide writer may still be used while static objects are
// destroyed at exit.
// Lines of the main log copied into an error block: indexes n-22 .. n-2.
constexpr qsizetype LastLogLinesBack = 22;
constexpr QStringView LastLogEntriesHeading = u"Last log entries:";
// How long closing waits for the background thread; it normally ends at once.
constexpr auto ThreadJoinTimeout = std::chrono::seconds(10);

// The text of an error line starts with this; everything else is an ordinary line.
constexpr QStringView ErrorTextStart = u" Err ";

QDateTime LocalMoment(platform::Clock::TimePoint moment)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime);
}

// The long time text of a moment. Formatting is the costly part of a log call and most calls fall in the
// second of the one before, so each thread keeps its last answer.
QString TimeOfDayText(platform::Clock::TimePoint moment)
{
    thread_local std::int64_t cachedSecond = std::numeric_limits<std::int64_t>::min();
    thread_local QString cachedText;
    const auto second = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
    if (second != cachedSecond || cachedText.isEmpty()) {
        cachedText = LongTimeText(LocalMoment(moment));
        cachedSecond = second;
    }
    return cachedText;
}

QString RepeatSummary(const QString &kind, const QString &text, std::int32_t count)
{
    return kind + text + u" Count: "_s + QString::number(count);
}

// Characters a reader or a viewer could take for the end of a line, or that a terminal would act on.
bool NeedsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void AppendEscaped(QString &out, char16_t c)
{
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    switch (c) {
    case u'\n':
        out += u"\\n"_s;
        return;
    case u'\r':
        out += u"\\r"_s;
        return;
    case u'\t':
        out += u"\\t"_s;
        return;
    default:
        break;
    }
    if (c <= 0xFF) {
        out += u"\\x"_s;
        out += QChar(Hex[c >> 4]);
        out += QChar(Hex[c & 0xF]);
    } else {
        out += u"\\u"_s;
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QChar(Hex[(c >> shift) & 0xF]);
    }
}

bool IsPlain(QStringView text, qsizetype maxLength)
{
    return text.size() <= maxLength &&
           std::none_of(text.begin(), text.end(), [](QChar c) { return NeedsEscape(c.unicode()); });
}

} // namespace

QString LogQuoted(QStringView text, qsizetype maxLength)
{
    if (IsPlain(text, maxLength))
        return text.toString();
    QString out;
    out.reserve(std::min(text.size(), maxLength) + 32);
    qsizetype taken = 0;
    for (; taken < text.size() && out.size() < maxLength; ++taken) {
        const char16_t c = text[taken].unicode();
        // A pair that would be cut in two is left out whole.
        if (QChar::isHighSurrogate(c) && out.size() + 1 >= maxLength && taken + 1 < text.size())
            break;
        if (NeedsEscape(c))
            AppendEscaped(out, c);
        else
            out += QChar(c);
    }
    if (taken < text.size())
        out += u" ... ("_s + QString::number(text.size()) + u" characters)"_s;
    return out;
}

LogWriter::LogWriter(const platform::Clock &clock, LogWriterTiming timing, bool followApplication)
    : m_clock(clock), m_timing(timing), m_followApplication(followApplication)
{
    FollowApplication();
}

LogWriter::~LogWriter()
{
    QObject::disconnect(m_quitConnection);
    std::unique_ptr<TLogThread> thread;
    {
        std::lock_guard lock(m_queueLock);
        thread = std::move(m_thread);
    }
    thread.reset();
}

void LogWriter::FollowApplication()
{
    if (!m_followApplication || m_applicationFollowed.load())
        return;
    std::lock_guard lock(m_settingsMutex);
    QCoreApplication *app = QCoreApplication::instance();
    if (m_applicationFollowed.load() || app == nullptr)
        return;
    // aboutToQuit comes once the loop has been asked to quit; lines logged while the windows are torn
    // down after that are not recorded.
    m_quitConnection =
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { MarkApplicationTerminating(); });
    m_applicationFollowed = true;
}

bool LogWriter::IsTerminating()
{
    FollowApplication();
    return m_terminating;
}

void LogWriter::SetLogFolder(const QString &folder)
{
    std::lock_guard lock(m_settingsMutex);
    m_logFolder = folder;
}

QString LogWriter::LogFolder() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_logFolder;
}

bool LogWriter::HasLogThread() const
{
    std::lock_guard lock(m_queueLock);
    return m_thread != nullptr;
}

QString LogWriter::LastErrorText() const
{
    std::lock_guard lock(m_queueLock);
    return m_lastErrorText;
}

QString LogWriter::LastLogText() const
{
    std::lock_guard lock(m_queueLock);
    return m_lastLogText;
}

void LogWriter::CommonLogRunEvent(const QString &place, const QString &parameters)
{
    m_loggerIdle = false;
    try {
        if (parameters.isEmpty())
            LogCommon(u" Log (common): "_s + LogQuoted(place));
        else
            LogCommon(u" Log (common): "_s + LogQuoted(place) + u" Parameters: "_s + LogQuoted(parameters));
    } catch (...) {
    }
    m_loggerIdle = true;
}

void LogWriter::CommonLogErrorEvent(const QString &function, const QString &message, const QString &parameters,
                                    bool suppressReport, std::uint32_t lastError)
{
    m_loggerIdle = !suppressReport;
    try {
        QString text = u" Err (common): Function: "_s + LogQuoted(function);
        if (!message.isEmpty())
            text += u" Message: "_s + LogQuoted(message);
        if (!parameters.isEmpty())
            text += u" Parameters: "_s + LogQuoted(parameters);
        if (lastError != 0)
            text += u" Last error ("_s + QString::number(lastError) + u"):"_s + LogQuoted(SystemErrorText(lastError));
        LogCommon(text);
        LogErr(text);
    } catch (...) {
    }
    m_loggerIdle = true;
}

bool LogWriter::LogCommon(const QString &text)
{
    m_loggerIdle = false;
    bool queued = false;
    try {
        queued = LogMsg(text);
    } catch (...) {
    }
    m_loggerIdle = true;
    return queued;
}

bool LogWriter::LogMsg(const QString &text)
{
    if (m_logsClosed || IsTerminating())
        return false;
    try {
        // Composed before taking the lock so that other loggers wait only for the append.
        QString line = TimeOfDayText(m_clock.Now()) + text;
        const bool isError = text.startsWith(ErrorTextStart);

        std::lock_guard lock(m_queueLock);
        if (m_logsClosed)
            return false;
        if (!m_thread)
            m_thread = std::make_unique<TLogThread>(static_cast<LogThreadWork &>(*this), m_timing);
        QString &lastText = isError ? m_lastErrorText : m_lastLogText;
        if (!lastText.isEmpty() && lastText == text) {
            ++(isError ? m_errorRepeats : m_logRepeats);
            return false;
        }
        QueueRepeatSummaries();
        Enqueue(std::move(line));
        lastText = text;
        m_thread->LineQueued();
        return true;
    } catch (...) {
        return false;
    }
}

void LogWriter::QueueRepeatSummaries()
{
    std::lock_guard lock(m_queueLock);
    if (m_errorRepeats > 0)
        Enqueue(RepeatSummary(u"Multiple errors:"_s, m_lastErrorText, m_errorRepeats));
    if (m_logRepeats > 0)
        Enqueue(RepeatSummary(u"Multiple logs:"_s, m_lastLogText, m_logRepeats));
    m_errorRepeats = 0;
    m_logRepeats = 0;
}

void LogWriter::Enqueue(QString line)
{
    std::lock_guard lock(m_queueLock);
    // A crash's entry lists the last lines, saved or not.
    platform::RememberLogLine(std::u16string_view(QStringView(line).utf16(), static_cast<std::size_t>(line.size())));
    m_queue.append(std::move(line));
}

void LogWriter::LogErr(const QString &text)
{
    try {
        QStringList block{ShortDateLongTimeText(LocalMoment(m_clock.Now())) + u": "_s + text};
        AddLastLogs(block);
        block.append(ErrorEntrySeparator.toString());
        block.append(ErrorEntrySeparator.toString());
        SaveLogToFile(LogFolder() + ErrorLogName, block);
    } catch (...) {
    }
}

void LogWriter::SaveAllLogs(bool close)
{
    try {
        CommonLogRunEvent(u"SaveAllLogs begin"_s);
        bool haveThread = false;
        {
            std::lock_guard lock(m_queueLock);
            if (close && !m_logsClosed) {
                m_logsClosed = true;
                // No later line can end a run of repeats, so its count is written now rather than lost.
                QueueRepeatSummaries();
            }
            haveThread = m_thread != nullptr;
        }
        if (!haveThread)
            return;
        {
            std::lock_guard lock(m_logLock);
            CollectQueue();
            WriteCollected();
        }
        if (!close)
            return;
        std::unique_ptr<TLogThread> thread;
        {
            std::lock_guard lock(m_queueLock);
            thread = std::move(m_thread);
        }
        if (!thread)
            return;
        thread->RequestStop();
        // A thread that does not end in time (or is the caller) is left to finish on its own.
        if (!thread->Join(ThreadJoinTimeout))
            (void)thread.release();
    } catch (...) {
    }
}

void LogWriter::CollectQueue()
{
    try {
        std::lock_guard logLock(m_logLock);
        QStringList collected;
        {
            std::lock_guard queueLock(m_queueLock);
            // Swapping leaves the queue without storage, so a quiet program holds nothing for it.
            collected.swap(m_queue);
        }
        if (m_pendingLines.isEmpty())
            m_pendingLines = std::move(collected);
        else
            m_pendingLines.append(std::move(collected));
    } catch (...) {
    }
}

void LogWriter::WriteCollected()
{
    try {
        std::lock_guard lock(m_logLock);
        const QString folder = LogFolder();
        // Until the folder is known the lines wait here.
        if (folder.isEmpty())
            return;
        if (m_writeLogs)
            SaveLogToFile(folder + MainLogName, m_pendingLines);
        else
            m_pendingLines.clear();
    } catch (...) {
    }
}

LogThreadWork::Backlog LogWriter::WaitingLines()
{
    std::lock_guard logLock(m_logLock);
    std::lock_guard queueLock(m_queueLock);
    return Backlog{!m_queue.isEmpty(), !m_pendingLines.isEmpty()};
}

void LogWriter::FreeQueue()
{
    std::lock_guard lock(m_queueLock);
    m_queue.clear();
    m_queue.squeeze();
}

void LogWriter::AddLastLogs(QStringList &lines)
{
    try {
        SaveAllLogs(false);
        std::vector<std::u16string> mainLog;
        const QString folder = LogFolder();
        // Without a folder "shutdown.log" would be looked for in whatever the working folder is.
        if (!folder.isEmpty()) {
            std::lock_guard lock(m_logLock);
            m_logFileBusy = true;
            if (auto read = ReadLogLines(folder + MainLogName))
                mainLog = std::move(*read);
            m_logFileBusy = false;
        }
        lines.append(LastLogEntriesHeading.toString());
        const auto count = static_cast<qsizetype>(mainLog.size());
        for (qsizetype i = std::max<qsizetype>(0, count - LastLogLinesBack); i <= count - 2; ++i)
            lines.append(QString::fromStdU16String(mainLog[static_cast<std::size_t>(i)]));
    } catch (...) {
    }
    m_logFileBusy = false;
}

bool LogWriter::FilesAllowed() const
{
    switch (m_filesAllowed.load()) {
    case LogFilesAllowed::All:
        return true;
    case LogFilesAllowed::NoneWhenPortable:
        return !m_portableMode;
    case LogFilesAllowed::None:
        return false;
    }
    return false;
}

void LogWriter::SaveLogToFile(const QString &fileName, QStringList &lines)
{
    try {
        if (!FilesAllowed())
            return;
        const QString folder = LogFolder();
        if (folder.isEmpty() || lines.isEmpty())
            return;
        // Each entry is one line: a line break inside it is a value's, not the entry's layout.
        for (QString &line : lines) {
            if (!IsPlain(line, MaxLogLineLength))
                line = LogQuoted(line, MaxLogLineLength);
        }
        std::lock_guard lock(m_logLock);
        AppendLogLines(folder, fileName, lines);
    } catch (...) {
    }
}

LogWriter &ProcessLogWriter()
{
    // Never destroyed: threads may still log while the process ends.
    static LogWriter *const writer = new LogWriter(platform::SystemClock(), LogWriterTiming{}, true);
    return *writer;
}

void CommonLogRunEvent(const QString &place, const QString &parameters)
{
    ProcessLogWriter().CommonLogRunEvent(place, parameters);
}

void CommonLogErrorEvent(const QString &function, const QString &message, const QString &parameters,
                         bool suppressReport, std::uint32_t lastError)
{
    ProcessLogWriter().CommonLogErrorEvent(function, message, parameters, suppressReport, lastError);
}

void SaveAllLogs(bool close)
{
    ProcessLogWriter().SaveAllLogs(close);
}

void CloseAllLogs()
{
    ProcessLogWriter().CloseAllLogs();
}

void AddLastLogs(QStringList &lines)
{
    ProcessLogWriter().AddLastLogs(lines);
}

void SaveLogToFile(const QString &fileName, QStringList &lines)
{
    ProcessLogWriter().SaveLogToFile(fileName, lines);
}

void SetLogFolder(const QString &folder)
{
    ProcessLogWriter().SetLogFolder(folder);
}

QString GetLogFolder()
{
    return ProcessLogWriter().LogFolder();
}

void SetWriteLogs(bool enabled)
{
    ProcessLogWriter().SetWriteLogs(enabled);
}

bool GetWriteLogs()
{
    return ProcessLogWriter().WriteLogs();
}

void SetLogPortableMode(bool portable)
{
    ProcessLogWriter().SetPortableMode(portable);
}

void SetLogFilesAllowed(LogFilesAllowed allowed)
{
    ProcessLogWriter().SetFilesAllowed(allowed);
}

bool GetLoggerIdle()
{
    return ProcessLogWriter().LoggerIdle();
}

void SetLoggerIdle(bool idle)
{
    ProcessLogWriter().SetLoggerIdle(idle);
}

bool GetLogFileBusy()
{
    return ProcessLogWriter().LogFileBusy();
}

void SetLogFileBusy(bool busy)
{
    ProcessLogWriter().SetLogFileBusy(busy);
}

QString GetLastErrorText()
{
    return ProcessLogWriter().LastErrorText();
}

std::recursive_mutex &LogLock()
{
    return ProcessLogWriter().LogLock();
}

} // namespace corvane
