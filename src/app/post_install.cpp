#include "app/post_install.h"

#include "app/build_config.h"
#include "platform/keyboard_layouts.h"
#include "support/brix_utils.h"

#include <QUrl>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Primary language numbers as Windows has them.
constexpr std::array<std::uint16_t, 12> ListedLanguages = {
    7,  // German
    10, // Spanish
    12, // French
    16, // Italian
    17, // Japanese
    18, // Korean
    19, // Dutch
    22, // Portuguese
    25, // Russian
    29, // Swedish
    34, // Ukrainian
    35, // Belarusian
};
constexpr std::uint16_t PrimaryLanguageMask = 0xFF;

} // namespace

bool HasListedKeyboardLanguage(const std::vector<std::uint16_t> &primaryLanguages)
{
    return std::any_of(primaryLanguages.cbegin(), primaryLanguages.cend(), [](std::uint16_t language) {
        const std::uint16_t primary = language & PrimaryLanguageMask;
        return std::find(ListedLanguages.cbegin(), ListedLanguages.cend(), primary) != ListedLanguages.cend();
    });
}

bool HasListedKeyboardLanguage()
{
    return HasListedKeyboardLanguage(platform::KeyboardLanguages());
}

QString PostInstallAddress(bool listedLanguage, bool quiet, const QString &source)
{
    QString address;
    if (listedLanguage)
        address = QStringLiteral(CORVANE_POST_INSTALL_PARTNER_URL);
    else if (!quiet)
        address = QStringLiteral(CORVANE_POST_INSTALL_MAKER_URL);
    if (address.isEmpty())
        return address;
    // The source is one word of ours; encoded all the same, so no text can change what the address names.
    return address + u"?utm_source="_s + QString::fromLatin1(QUrl::toPercentEncoding(source));
}

void OpenPostInstallPage(bool quiet, const QString &source)
{
    const QString address = PostInstallAddress(HasListedKeyboardLanguage(), quiet, source);
    if (!address.isEmpty())
        OpenURLinBrowser(address);
}

} // namespace corvane
