#pragma once

#include "diagnostics/logwriter.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A crash of an earlier run, completed at the next start. The handler of a fatal signal can write no more than the
// raw frames of the call stack ("(000308BC){corvane-shutdown}"), and leaves a marker beside the error log that says
// where its entry begins. The next start finds the marker, looks each frame up in its module's debug information
// and adds the located call stack to that entry, before its separators:
//
//     Call stack with source lines, looked up at the next start:
//     (000308BC){corvane-shutdown} corvane::RunCorvaneShutdown(int, char**) at 188 in file /src/app/startup.cpp
//
// and tells the user once that the program ended unexpectedly and where the record is.
namespace corvane {

/// What CompleteCrashRecord found and did.
struct CrashRecord
{
    QString errorLog;       ///< the file holding the entry
    QString signalName;     ///< as the entry names it, "SIGSEGV"
    int frames = 0;         ///< frames in the entry's call stack
    int framesLocated = 0;  ///< of them, frames placed in a source line
    bool completed = false; ///< whether the located call stack was added to the entry
};

/// One frame of a crash's call stack as the handler wrote it: "(000308BC){corvane-shutdown}".
struct CrashFrame
{
    QString module;
    std::uintptr_t offset = 0;
};

/// The entry of a crash as the handler wrote it, and where its separators begin in the file.
struct CrashEntry
{
    QString signalName;
    QString message;
    std::uintptr_t faultOffset = 0;
    std::vector<CrashFrame> frames;
    std::size_t separatorsAt = 0;
};

/// The offset a marker's text gives: its first line, up to 12 decimal digits; nothing for anything else.
std::optional<std::size_t> CrashMarkerOffset(std::string_view marker);

/// Reads the entry that begins at offset in the error log's bytes (UTF-16LE with its byte order mark); nothing when
/// those bytes are not a crash's entry not yet completed (the log was rotated or rewritten since).
std::optional<CrashEntry> ReadCrashEntry(const std::string &log, std::size_t offset);

/// Looks for the marker of a crash beside the error log of writer's log folder. When there is one it is removed
/// first (a crash while completing is never completed again), the entry it names gets its located call stack, and
/// the user is told (NoticeProblem). A module that was replaced since the crash is not looked up: its offsets
/// would name other code. Nothing when no crash waits.
std::optional<CrashRecord> CompleteCrashRecord(LogWriter &writer);

} // namespace corvane
