// user-dirs.dirs, as the desktop's folders are read from it: any text gives an absolute folder or none without
// fault, the documents folder read from the file is the one its text names, and a quoted value read by the
// configuration never spans lines.
#include "fuzz_support.h"

#include "config/config_paths.h"
#include "platform/environment.h"
#include "platform/linux/xdg_paths.h"

#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

namespace {

constexpr std::string_view DocumentsKey = "XDG_DOCUMENTS_DIR";

QString Shown(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    static const std::filesystem::path config = [] {
        const std::filesystem::path folder = ScratchFolder() / "config";
        std::filesystem::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::setenv("HOME", ScratchFolder().c_str(), 1);
        return folder;
    }();
    const std::filesystem::path home = platform::SystemEnvironment().HomeFolder();

    const auto named = platform::UserDirFromText(text, DocumentsKey, home);
    if (named && !named->is_absolute())
        Fail("a relative folder is named", Shown(*named));
    WriteBytes(config / "user-dirs.dirs", text);
    const std::filesystem::path documents = platform::SystemEnvironment().DocumentsFolder();
    if (documents != named.value_or(home / "Documents"))
        Fail("the documents folder differs from the one the file's text names", Shown(documents));

    const QString decoded = QStringDecoder(QStringDecoder::Utf8)(QByteArrayView(data, static_cast<qsizetype>(size)));
    for (const QString &key : {u"XDG_DOCUMENTS_DIR"_s, u"XDG_DESKTOP_DIR"_s}) {
        const std::optional<QString> value = UserDirsValue(decoded, key);
        if (value && value->contains(u'\n'))
            Fail("a quoted value spans lines", *value);
    }
}

} // namespace corvane::fuzz
