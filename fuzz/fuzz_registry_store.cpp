// The registry store's file reader: any file is read as far as it goes without fault, every key and value it
// lists can be reached, and after one change rewrites the file, a fresh reader finds the same keys and values
// and nothing damaged in what the store wrote itself.
#include "fuzz_support.h"

#include "platform/registry_store.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {
namespace {

// The value the change writes; the comparison leaves it out, in case the input already holds it.
constexpr std::u16string_view MarkerName = u"\uFFFD corvane fuzz marker";

// One key as the walk finds it: its path and its values in the order the store lists them, with
// the marker left out. The defaulted comparison goes member by member, so the same values listed
// in another order count as a change.
struct KeySnapshot
{
    std::u16string path;
    std::vector<std::u16string> names;
    std::vector<platform::RegistryValue> values;

    bool operator==(const KeySnapshot &) const = default;
};

// Turns UTF-16 text into a QString, both for the failure messages and for the case-blind
// comparison below.
QString Shown(std::u16string_view text)
{
    return QStringView(text).toString();
}

// Case is ignored, so a name from the input that differs from the marker only in case is left out
// of both snapshots as well.
bool IsMarker(std::u16string_view name)
{
    return Shown(name).compare(Shown(MarkerName), Qt::CaseInsensitive) == 0;
}

// Depth first, each key recorded before its subkeys, starting at the root's empty path. A child's
// path is its name under the root and is joined with a backslash below it, e.g. "" and "A" give
// "A", "A" and "B" give "A\B". A listed value that cannot be read, or a listed subkey that does
// not exist, fails the run.
void Walk(platform::RegistryStore &store, const std::u16string &path, std::vector<KeySnapshot> &keys)
{
    KeySnapshot key{path, {}, {}};
    for (const std::u16string &name : store.ValueNames(path)) {
        const auto value = store.ReadValue(path, name);
        if (!value)
            Fail("a listed value cannot be read", Shown(path + u" / " + name));
        // The marker is skipped only after it has been read, so it must still be readable.
        if (IsMarker(name))
            continue;
        key.names.push_back(name);
        key.values.push_back(*value);
    }
    keys.push_back(std::move(key));
    for (const std::u16string &child : store.SubKeyNames(path)) {
        const std::u16string childPath = path.empty() ? child : path + u'\\' + child;
        if (!store.KeyExists(childPath))
            Fail("a listed subkey does not exist", Shown(childPath));
        Walk(store, childPath, keys);
    }
}

// One "[path]" line per key, then one "name=type:text:number" line per value; it is built only for
// a failure message.
QString Describe(const std::vector<KeySnapshot> &keys)
{
    QString text;
    for (const KeySnapshot &key : keys) {
        text += u'[' + Shown(key.path) + u"]\n"_s;
        for (std::size_t i = 0; i < key.names.size(); ++i) {
            const platform::RegistryValue &value = key.values[i];
            text += Shown(key.names[i]) + u'=' + QString::number(static_cast<int>(value.type)) + u':' +
                    Shown(value.text) + u':' + QString::number(value.number) + u'\n';
        }
    }
    return text;
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::filesystem::path file = ScratchFolder() / "registry.reg";
    std::error_code ignored;
    // Deletes any file of that name left over from an earlier input, so each input starts without
    // one.
    std::filesystem::remove(file.string() + ".damaged", ignored);
    WriteBytes(file, std::string_view(reinterpret_cast<const char *>(data), size));

    // The first store is destroyed at the closing brace, before the same file is opened again
    // below.
    std::vector<KeySnapshot> before;
    {
        const auto store = platform::OpenRegistryStore(file);
        Walk(*store, std::u16string(), before);
        // Problems found in the input file are thrown away, because damaged input is allowed; only
        // the problems of the reread at the end count.
        store->TakeProblems();
        // Writes a DWord of 1 under the marker name at the root, which makes the store rewrite the
        // file.
        const platform::RegistryResult written =
            store->WriteValue(u"", std::u16string(MarkerName), {platform::RegistryValueType::DWord, {}, 1});
        if (!written.ok())
            Fail("the store cannot write into its scratch folder", Shown(written.message));
    }

    const auto reread = platform::OpenRegistryStore(file);
    std::vector<KeySnapshot> after;
    Walk(*reread, std::u16string(), after);
    if (after != before)
        Fail("a key or value changed when the file was rewritten",
             u"before:\n"_s + Describe(before) + u"after:\n"_s + Describe(after));
    const auto value = reread->ReadValue(u"", std::u16string(MarkerName));
    if (!value || value->number != 1)
        Fail("the value written is not read back");
    if (const auto problems = reread->TakeProblems(); !problems.empty())
        Fail("the file the store wrote reads as damaged", Shown(problems.front()));
}

} // namespace corvane::fuzz
