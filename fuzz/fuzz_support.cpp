#include "fuzz_support.h"

#include "diagnostics/logwriter.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace corvane::fuzz {

namespace {

// run.sh points this at a folder it removes afterwards; a crashing run leaves its folder there.
constexpr const char *ScratchVariable = "CORVANE_FUZZ_SCRATCH";

void InitCore(int *argc, char ***argv)
{
    // The application object lives until the process ends; libFuzzer never returns from its loop.
    new QCoreApplication(*argc, *argv);
}

void InitGui(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
}

} // namespace

const std::filesystem::path &ScratchFolder()
{
    // Never destroyed, so the removal at exit cannot outlive it.
    static const auto *folder = [] {
        const char *root = std::getenv(ScratchVariable);
        if (!root || !*root)
            root = std::getenv("TMPDIR");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/corvane-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return new std::filesystem::path(pattern);
    }();
    return *folder;
}

void WriteBytes(const std::filesystem::path &file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::abort();
    }
}

void Fail(std::string_view what, const QString &details)
{
    std::fprintf(stderr, "\nBROKEN PROPERTY: %.*s\n%s\n", static_cast<int>(what.size()), what.data(),
                 details.toUtf8().constData());
    std::abort();
}

bool HasControlCharacter(const QString &text)
{
    if (!text.isValidUtf16())
        return true;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace corvane::fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    using namespace corvane::fuzz;
    if (TargetApplication == Application::Gui)
        InitGui(argc, argv);
    else
        InitCore(argc, argv);
    // With no log folder the writer would keep every line in memory for the whole run.
    corvane::CloseAllLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    corvane::fuzz::TestOneInput(data, size);
    return 0;
}
