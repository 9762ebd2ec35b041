// Comma-text item lists as language files carry them: any text splits into items without fault, and joining
// the items again gives a text that splits into the very same items.
#include "fuzz_support.h"

#include "localisation/comma_text.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The input's bytes are the UTF-16LE code units of the text, so every unit (blanks, U+0000, surrogates) occurs.
    QString text;
    text.reserve(static_cast<qsizetype>(size / 2));
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));

    const QStringList items = ParseCommaText(text);
    for (const QString &item : items) {
        if (item.contains(QChar()))
            Fail("an item holds U+0000, which ends a comma text", text);
    }
    const QString joined = ToCommaText(items);
    const QStringList again = ParseCommaText(joined);
    if (again != items)
        Fail("joined items split differently", u"text: "_s + text + u"\njoined: "_s + joined + u"\nitems: "_s +
                                                   items.join(u'|') + u"\nagain: "_s + again.join(u'|'));
}

} // namespace corvane::fuzz
