// The sources of the session's keyboard layouts: the X server's rules names, the keymap's symbols name, the
// system's keyboard defaults and a layout list from the environment. Any text gives layouts or none without fault;
// every layout is a non-empty item without blanks around it or the separators of its source, a comma-separated list
// joined again splits into the same layouts, and looking up a layout's language never faults.
#include "fuzz_support.h"

#include "platform/linux/keyboard_layouts_xkb.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {

namespace {

enum class Source
{
    RulesNames,
    SymbolsName,
    KeyboardDefaults,
    List,
    kMaxValue = List,
};

void Check(const std::vector<std::string> &layouts, std::string_view separators, bool commaList,
           const std::string &text)
{
    constexpr std::string_view Blanks = " \t\r\n";
    std::string joined;
    for (const std::string &layout : layouts) {
        if (layout.empty())
            Fail("an empty layout", QString::fromStdString(text));
        if (Blanks.find(layout.front()) != std::string_view::npos ||
            Blanks.find(layout.back()) != std::string_view::npos)
            Fail("a layout with blanks around it", QString::fromStdString(layout));
        if (layout.find_first_of(separators) != std::string::npos)
            Fail("a layout holds a separator of its source", QString::fromStdString(layout));
        static_cast<void>(platform::linux_backend::PrimaryLanguageOfLayout(layout));
        joined += (joined.empty() ? "" : ",") + layout;
    }
    if (commaList && platform::linux_backend::SplitLayoutList(joined) != layouts)
        Fail("joined layouts split differently", QString::fromStdString(joined));
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform::linux_backend;
    FuzzedDataProvider input(data, size);
    const Source source = input.ConsumeEnum<Source>();
    const std::string text = input.ConsumeRemainingBytesAsString();
    std::optional<std::vector<std::string>> layouts;
    std::string_view separators = ",";
    switch (source) {
    case Source::RulesNames:
        layouts = LayoutsFromRulesNames(text);
        separators = std::string_view(",\0", 2);
        break;
    case Source::SymbolsName:
        layouts = LayoutsFromSymbolsName(text);
        separators = "+(:";
        break;
    case Source::KeyboardDefaults:
        layouts = LayoutsFromKeyboardDefaults(text);
        separators = ",\n";
        break;
    case Source::List:
        layouts = SplitLayoutList(text);
        break;
    }
    if (layouts && layouts->empty() && source != Source::List)
        Fail("an empty list of layouts instead of none", QString::fromStdString(text));
    if (layouts)
        Check(*layouts, separators, source != Source::SymbolsName, text);
}

} // namespace corvane::fuzz
