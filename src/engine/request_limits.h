#pragma once

#include <cstdint>

/// The limits of what may come in from outside: the command line, the control interface and the lists the program
/// keeps all refuse past the same figures, before any other work is done with the value. README ("Command line") and
/// docs/dbus-interface.md ("Limits") list them.
namespace corvane::request_limits {

/// An action word, a condition kind's word or a key of a condition ("poweroff", "programs", "seconds").
inline constexpr std::int64_t WordLength = 32;
/// A program name, as the process list shows it (the longest file name).
inline constexpr std::int64_t NameLength = 255;
/// A duration or a time of day written as text ("1h30m", "23:00").
inline constexpr std::int64_t TimeLength = 16;
/// The conditions of one list.
inline constexpr std::int64_t ConditionsPerList = 64;
/// The keys of one condition, its kind included.
inline constexpr std::int64_t KeysPerCondition = 8;
/// The names of one programs condition.
inline constexpr std::int64_t NamesPerCondition = 100;
/// One command-line argument: the longest is a list of names with their commas.
inline constexpr std::int64_t ArgumentLength = NamesPerCondition * (NameLength + 1);
/// The arguments of one command line: every condition with its longest options, and the list's own switches.
inline constexpr std::int64_t Arguments = ConditionsPerList * 4 + 8;

/// What an error message quotes of a bad value, at most, escapes included; a longer one is cut with an ellipsis.
inline constexpr std::int64_t QuotedLength = 40;
/// A condition's words in the status line, at most; longer ones are cut with an ellipsis.
inline constexpr std::int64_t StatusPhraseLength = 200;
/// The whole status line, at most.
inline constexpr std::int64_t StatusLength = 1000;

} // namespace corvane::request_limits
