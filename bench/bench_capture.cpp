// What recording exceptions costs a throw that is caught at once. Every figure is read as a ratio against
// ThrowCatch/NoRecorder, the same throw and catch with no recorder in the process, measured in the same run:
//   ThrowCatch/StackOnly   the recorder present with ExceptionLogging off: the hook, the call stack recorded
//                          at the throw, and the notification that returns at once;
//   ThrowCatch/Recording   the recorder as the program runs it: an error-log entry per throw, with the
//                          place and every frame symbolised, the main log flushed and read back.

#include "diagnostics/exception_recorder.h"
#include "diagnostics/logwriter.h"
#include "platform/clock.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>

namespace {

using corvane::LogWriter;
using corvane::LogWriterTiming;
using corvane::TJvDebugHandler;

// The writer's real intervals would keep minutes of lines in memory during a run.
constexpr LogWriterTiming BenchTiming{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)};
// A few frames between the catch and the throw, as in a routine that calls helpers.
constexpr int CallDepth = 4;

[[gnu::noinline]] void ThrowAt(int depth)
{
    if (depth == 0)
        throw std::runtime_error("benchmark");
    ThrowAt(depth - 1);
    benchmark::ClobberMemory();
}

void ThrowAndCatch(benchmark::State &state)
{
    for (auto _ : state) {
        try {
            ThrowAt(CallDepth);
        } catch (const std::runtime_error &error) {
            benchmark::DoNotOptimize(error.what());
        }
    }
}

// A recorder on a temporary log folder, or none.
struct Recorder
{
    enum class Mode
    {
        None,
        StackOnly,
        Recording
    };

    explicit Recorder(Mode mode) : writer(corvane::platform::SystemClock(), BenchTiming)
    {
        writer.SetLogFolder(dir.path() + u'/');
        if (mode == Mode::None)
            return;
        handler.emplace(writer, corvane::platform::SystemClock());
        handler->SetLogFileName(corvane::ErrorLogFileName(writer.LogFolder()));
        handler->SetExceptionLogging(mode == Mode::Recording);
    }

    QTemporaryDir dir;
    LogWriter writer;
    std::optional<TJvDebugHandler> handler;
};

void BM_ThrowCatchNoRecorder(benchmark::State &state)
{
    Recorder recorder(Recorder::Mode::None);
    ThrowAndCatch(state);
}
BENCHMARK(BM_ThrowCatchNoRecorder)->Name("ThrowCatch/NoRecorder");

void BM_ThrowCatchStackOnly(benchmark::State &state)
{
    Recorder recorder(Recorder::Mode::StackOnly);
    ThrowAndCatch(state);
}
BENCHMARK(BM_ThrowCatchStackOnly)->Name("ThrowCatch/StackOnly");

void BM_ThrowCatchRecording(benchmark::State &state)
{
    Recorder recorder(Recorder::Mode::Recording);
    ThrowAndCatch(state);
}
BENCHMARK(BM_ThrowCatchRecording)->Name("ThrowCatch/Recording");

} // namespace

BENCHMARK_MAIN();
