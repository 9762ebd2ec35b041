// What the registry store and the INI file cost. Each figure has a baseline measured in the same run, so the
// results are read as ratios:
//   StoreWriteValue  against  ReplaceFileContent (writing the same file's bytes atomically, the least a durable
//                             write can do): the price of the lock, the re-read and the re-encoding;
//   StoreReadValue   against  ReadTextFile (decoding the store file once): a read served from memory;
//   IniLoad          against  ReadTextLines (the reader alone on the same language-sized file): the price of
//                             parsing and indexing;
//   IniReadString    against  QHashLookup (one lookup in a hash of the same size).

#include "platform/atomic_file.h"
#include "platform/registry_store.h"
#include "platform/textfile.h"
#include "support/ini_file.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace corvane;
using namespace corvane::platform;

// About what the shared key holds: the family's flags and values.
constexpr int StoreValues = 40;
// A language file: the message table plus the forms' sections.
constexpr int IniSections = 40;
constexpr int IniKeysPerSection = 60;

const std::u16string Key = u"Software\\Ostrelware\\System Manager";

std::u16string Name(int i)
{
    return u"Value" + QString::number(i).toStdU16String();
}

struct StoreFixture
{
    StoreFixture()
    {
        store = OpenRegistryStore(File());
        store->CreateKey(Key);
        for (int i = 0; i < StoreValues; ++i)
            store->WriteValue(Key, Name(i), {RegistryValueType::String, u"a typical setting text", 0});
    }
    std::filesystem::path File() const { return std::filesystem::path(dir.path().toStdString()) / "registry.reg"; }

    QTemporaryDir dir;
    std::unique_ptr<RegistryStore> store;
};

void StoreWriteValue(benchmark::State &state)
{
    StoreFixture fixture;
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store->WriteValue(Key, Name(0), {RegistryValueType::DWord, {}, ++n}));
}
BENCHMARK(StoreWriteValue);

void ReplaceFileContentBaseline(benchmark::State &state)
{
    StoreFixture fixture;
    std::ifstream in(fixture.File(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::filesystem::path target = fixture.File().string() + ".copy";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceFileContent(target, bytes));
}
BENCHMARK(ReplaceFileContentBaseline);

void StoreReadValue(benchmark::State &state)
{
    StoreFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store->ReadValue(Key, Name(StoreValues - 1)));
}
BENCHMARK(StoreReadValue);

void ReadTextFileBaseline(benchmark::State &state)
{
    StoreFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTextFile(fixture.File()));
}
BENCHMARK(ReadTextFileBaseline);

struct IniFixture
{
    IniFixture()
    {
        std::u16string text;
        for (int s = 0; s < IniSections; ++s) {
            text += u"[form" + QString::number(s).toStdU16String() + u"-TSpTBXButton]\r\n";
            for (int k = 0; k < IniKeysPerSection; ++k)
                text += u"SpTBXButton" + QString::number(k).toStdU16String() + u"=\"A translated caption\"\r\n";
            text += u"\r\n";
        }
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        std::ofstream out(File(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path File() const { return std::filesystem::path(dir.path().toStdString()) / "english.lng"; }

    QTemporaryDir dir;
};

void IniLoad(benchmark::State &state)
{
    IniFixture fixture;
    const QString name = QString::fromStdString(fixture.File().string());
    for (auto _ : state) {
        TBrixMemIniFile ini(name);
        benchmark::DoNotOptimize(ini.SectionExists(u"form0-TSpTBXButton"_s));
    }
}
BENCHMARK(IniLoad);

void ReadTextLinesBaseline(benchmark::State &state)
{
    IniFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTextLines(fixture.File()));
}
BENCHMARK(ReadTextLinesBaseline);

void IniReadString(benchmark::State &state)
{
    IniFixture fixture;
    const TBrixMemIniFile ini(QString::fromStdString(fixture.File().string()));
    const QString section = u"form17-TSpTBXButton"_s;
    const QString key = u"SpTBXButton42"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString(section, key, QString()));
}
BENCHMARK(IniReadString);

void QHashLookupBaseline(benchmark::State &state)
{
    QHash<QString, QString> hash;
    for (int i = 0; i < IniSections * IniKeysPerSection; ++i)
        hash.insert(u"key"_s + QString::number(i), u"A translated caption"_s);
    const QString key = u"key1042"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(hash.value(key));
}
BENCHMARK(QHashLookupBaseline);

} // namespace

BENCHMARK_MAIN();
