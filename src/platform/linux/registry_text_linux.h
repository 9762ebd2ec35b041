#pragma once
// The registry store's text format: key paths, quoting and the tree the file is read into and written from.

#include "platform/registry_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::platform::registry_text {

/// The separator of the names in a key path.
inline constexpr char16_t KeySeparator = u'\\';

/// The text as lookups compare names: without regard to case.
std::u16string Fold(std::u16string_view text);
/// The names of a key path, empty parts left out; nothing when a name holds a character a name may not hold.
std::optional<std::vector<std::u16string>> SplitKeyPath(std::u16string_view path);
/// The first count names joined with the separator.
std::u16string JoinKeyPath(const std::vector<std::u16string> &names, std::size_t count);

struct StoredValue
{
    std::u16string name;
    std::u16string folded; // the name as lookups compare it
    RegistryValue value;
};

struct StoredKey
{
    std::u16string path; // names joined with "\"; empty for the root
    std::vector<StoredValue> values;
};

/// The whole store in memory. The root is always the first key.
class Tree
{
public:
    Tree() { Clear(); }

    void Clear()
    {
        m_keys.assign(1, StoredKey{});
        m_index.clear();
        m_index.emplace(std::u16string(), 0);
    }

    StoredKey *Find(const std::vector<std::u16string> &names)
    {
        const auto it = m_index.find(Fold(JoinKeyPath(names, names.size())));
        return it == m_index.end() ? nullptr : &m_keys[it->second];
    }

    // Finds or creates the key and its missing parents.
    StoredKey &Ensure(const std::vector<std::u16string> &names)
    {
        std::size_t position = 0;
        for (std::size_t depth = 1; depth <= names.size(); ++depth) {
            const std::u16string path = JoinKeyPath(names, depth);
            const auto [it, added] = m_index.try_emplace(Fold(path), m_keys.size());
            if (added)
                m_keys.push_back(StoredKey{path, {}});
            position = it->second;
        }
        return m_keys[position];
    }

    std::vector<std::u16string> ChildNames(const std::vector<std::u16string> &names) const
    {
        std::vector<std::u16string> children;
        const std::u16string folded = Fold(JoinKeyPath(names, names.size()));
        const std::u16string prefix = folded.empty() ? folded : folded + KeySeparator;
        for (const StoredKey &key : m_keys) {
            if (key.path.empty())
                continue;
            const std::u16string path = Fold(key.path);
            if (path.starts_with(prefix) && path.find(KeySeparator, prefix.size()) == std::u16string::npos)
                children.push_back(key.path.substr(prefix.size()));
        }
        return children;
    }

    const std::vector<StoredKey> &Keys() const { return m_keys; }

private:
    void Reindex()
    {
        m_index.clear();
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            m_index.emplace(Fold(m_keys[i].path), i);
    }

    std::vector<StoredKey> m_keys;
    std::unordered_map<std::u16string, std::size_t> m_index;
};

/// The value of that name in the key, compared without regard to case; null when it has none.
StoredValue *FindValue(StoredKey &key, std::u16string_view name);
/// The store's file text.
std::u16string Serialise(const Tree &tree);
/// Reads the file text into the tree; each line that cannot be read is skipped and described in problems.
void Parse(const std::u16string &text, Tree &tree, std::vector<std::u16string> &problems);

} // namespace corvane::platform::registry_text
