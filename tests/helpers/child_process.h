#pragma once

// The processes the test support starts beside the test (buses, mocks, X servers).

class QProcess;

namespace corvane::test {

/// How long a child is given to end when asked, and again once killed.
inline constexpr int ChildStopMilliseconds = 5'000;

/// Makes the child end with the test process, even when the test crashes; call before starting it.
void EndWithParent(QProcess &process);
/// Asks a running child to end and kills it when it does not in time.
void StopProcess(QProcess &process);

} // namespace corvane::test
