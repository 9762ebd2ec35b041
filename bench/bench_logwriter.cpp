// What a log call costs its caller, and how fast the writer gets lines to disk. Each figure comes with a
// baseline measured in the same run, so results are read as ratios:
//   CommonLogRunEvent            against  FormatLine (composing the same line) and LockedPush (that plus a
//                                         mutex-protected append, the least a queued logger can do);
//   SaveAllLogs (writer to disk) against  RawFileWrite (the same lines through the text-file writer alone).
// The "caller_bytes_written" counter reads the calling thread's own write count from /proc/thread-self/io:
// it stays 0 when callers never touch the disk.

#include "diagnostics/locale_format.h"
#include "diagnostics/logwriter.h"
#include "platform/clock.h"
#include "platform/textfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using corvane::LogWriter;
using corvane::LogWriterTiming;

// Distinct places, so that no call is filtered as a repeat.
constexpr int DistinctPlaces = 4096;
// Lines per disk-throughput round: about 0.6 MB, so each round also rotates the log once.
constexpr int LinesPerWrite = 10000;
// The writer's real intervals would keep minutes of lines in memory during a benchmark run.
constexpr LogWriterTiming BenchTiming{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)};

const std::vector<QString> &Places()
{
    static const std::vector<QString> places = [] {
        std::vector<QString> list;
        for (int i = 0; i < DistinctPlaces; ++i)
            list.push_back(u"shutdown_manager.Handler"_s + QString::number(i));
        return list;
    }();
    return places;
}

// Bytes this thread has written through system calls so far; -1 where the system does not tell.
long long ThreadBytesWritten()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            return value;
    }
    return -1;
}

struct SharedWriter
{
    QTemporaryDir dir;
    LogWriter writer{corvane::platform::SystemClock(), BenchTiming};
    SharedWriter() { writer.SetLogFolder(dir.path() + u'/'); }
};

SharedWriter &Shared()
{
    static SharedWriter shared;
    return shared;
}

QString TimeNow()
{
    return corvane::LongTimeText(QDateTime::currentDateTime());
}

void BM_FormatLine(benchmark::State &state)
{
    const auto &places = Places();
    const QString time = TimeNow();
    std::size_t i = 0;
    for (auto _ : state) {
        QString line = time + u" Log (common): "_s + places[i++ % places.size()];
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_FormatLine)->Threads(1)->Threads(4);

void BM_LockedPush(benchmark::State &state)
{
    static std::mutex mutex;
    static std::vector<QString> queue;
    const auto &places = Places();
    const QString time = TimeNow();
    std::size_t i = 0;
    for (auto _ : state) {
        QString line = time + u" Log (common): "_s + places[i++ % places.size()];
        std::lock_guard lock(mutex);
        queue.push_back(std::move(line));
        if (queue.size() >= LinesPerWrite)
            queue.clear();
    }
    if (state.thread_index() == 0) {
        std::lock_guard lock(mutex);
        queue.clear();
    }
}
BENCHMARK(BM_LockedPush)->Threads(1)->Threads(4);

void BM_CommonLogRunEvent(benchmark::State &state)
{
    LogWriter &writer = Shared().writer;
    const auto &places = Places();
    // Each thread starts elsewhere in the list, so threads do not log one another's texts back to back.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 997;
    const long long writtenBefore = ThreadBytesWritten();
    for (auto _ : state)
        writer.CommonLogRunEvent(places[i++ % places.size()]);
    const long long writtenAfter = ThreadBytesWritten();
    if (writtenBefore >= 0 && writtenAfter >= 0)
        state.counters["caller_bytes_written"] = static_cast<double>(writtenAfter - writtenBefore);
}
BENCHMARK(BM_CommonLogRunEvent)->Threads(1)->Threads(4);

void BM_RawFileWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto path = std::filesystem::path(QFile::encodeName(dir.path() + u"/raw.log"_s).toStdString());
    const QString time = TimeNow();
    std::vector<QString> lines;
    for (int i = 0; i < LinesPerWrite; ++i)
        lines.push_back(time + u" Log (common): "_s + Places()[static_cast<std::size_t>(i) % DistinctPlaces]);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::filesystem::remove(path);
        corvane::platform::TextFile file = corvane::platform::Tnt_AssignFileW(path, false, true);
        for (const QString &line : lines) {
            corvane::platform::Tnt_WriteLnW(
                file, std::u16string_view(QStringView(line).utf16(), static_cast<std::size_t>(line.size())));
            bytes += (line.size() + 2) * 2;
        }
        file.Close();
    }
    state.SetItemsProcessed(state.iterations() * LinesPerWrite);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RawFileWrite)->Unit(benchmark::kMillisecond);

void BM_SaveAllLogs(benchmark::State &state)
{
    QTemporaryDir dir;
    // Intervals far beyond the run, so only SaveAllLogs writes.
    LogWriter writer(corvane::platform::SystemClock(), LogWriterTiming{std::chrono::hours(1), std::chrono::hours(1)});
    writer.SetLogFolder(dir.path() + u'/');
    const auto &places = Places();
    // Each round rotates the log, so its bytes are counted from the lines: UTF-16 units plus CR LF.
    const qsizetype fixedUnits = TimeNow().size() + QStringView(u" Log (common): ").size() + 2;
    std::int64_t roundBytes = 0;
    for (int i = 0; i < LinesPerWrite; ++i)
        roundBytes += (fixedUnits + places[static_cast<std::size_t>(i) % places.size()].size()) * 2;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < LinesPerWrite; ++i)
            writer.CommonLogRunEvent(places[static_cast<std::size_t>(i) % places.size()]);
        state.ResumeTiming();
        writer.SaveAllLogs(false);
    }
    state.SetItemsProcessed(state.iterations() * LinesPerWrite);
    state.SetBytesProcessed(state.iterations() * roundBytes);
}
BENCHMARK(BM_SaveAllLogs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
