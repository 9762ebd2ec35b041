// What every backend's registry store does, whatever keeps the values.
#include "platform/behaviour/scratch_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::platform {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Key path used by most tests, with backslash separators; the store compares its components
// without case.
const std::u16string Key = u"Software\\Ostrelware\\System Manager";

// A text value of the given type, with the number field left at 0.
RegistryValue Text(std::u16string text, RegistryValueType type = RegistryValueType::String)
{
    return {type, std::move(text), 0};
}

// A DWord value with empty text.
RegistryValue DWord(std::uint32_t number)
{
    return {RegistryValueType::DWord, {}, number};
}

// Each test gets its own scratch store, opened once as m_store; tests proving that values persist
// open a second store object on the same place with m_scratch.Open(). m_scratch is declared first,
// so it exists before m_store is opened from it.
class RegistryStoreBehaviour : public ::testing::Test
{
protected:
    testing::ScratchStore m_scratch;
    std::unique_ptr<RegistryStore> m_store = m_scratch.Open();
};

TEST_F(RegistryStoreBehaviour, ValuesOfEveryTypeReadBackFromAnotherOpening)
{
    struct Case
    {
        std::u16string name;
        RegistryValue value;
    };
    // Covers the unnamed default value, empty text, a trailing backslash, an expandable string,
    // control characters, a character outside the BMP (a surrogate pair), both DWord extremes and
    // a non-ASCII value name.
    const std::vector<Case> cases = {
        {u"", Text(u"the default value")},
        {u"Empty", Text(u"")},
        {u"Path", Text(u"C:\\Program Files\\x\\")},
        {u"Expandable", Text(u"%APPDATA%\\Corvane", RegistryValueType::ExpandString)},
        {u"Line breaks", Text(u"one\r\ntwo\tthree")},
        {u"Beyond ASCII", Text(u"\u00e9t\u00e9 \u65e5\u672c \U0001F600")},
        {u"Zero", DWord(0)},
        {u"Largest", DWord(0xFFFF'FFFFu)},
        {u"\u00c9chelle", DWord(42)},
    };
    ASSERT_TRUE(m_store->CreateKey(Key).ok());
    for (const Case &c : cases)
        ASSERT_TRUE(m_store->WriteValue(Key, c.name, c.value).ok()) << std::string(c.name.begin(), c.name.end());

    // Reading through a second opening proves the values were stored, not only held by the first
    // object.
    const auto reopened = m_scratch.Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(reopened->ReadValue(Key, c.name), c.value);
    }
}

TEST_F(RegistryStoreBehaviour, CreatingAKeyCreatesItsParentsAndEmptyComponentsAreIgnored)
{
    // The root, named by the empty path, exists in a fresh store.
    EXPECT_TRUE(m_store->KeyExists(u""));
    EXPECT_FALSE(m_store->KeyExists(Key));
    // Leading, trailing and doubled backslashes make empty components, which are dropped, so this
    // names the same key as Key and creates its parents on the way.
    ASSERT_TRUE(m_store->CreateKey(u"\\Software\\\\Ostrelware\\System Manager\\").ok());
    EXPECT_TRUE(m_store->KeyExists(Key));
    EXPECT_TRUE(m_store->KeyExists(u"Software\\Ostrelware"));
    // Creating an existing key again is success.
    EXPECT_TRUE(m_store->CreateKey(Key).ok());
    // Software has one child only, although the key was created twice.
    EXPECT_THAT(m_store->SubKeyNames(u"Software"), UnorderedElementsAre(u"Ostrelware"));
}

TEST_F(RegistryStoreBehaviour, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(m_store->CreateKey(Key).ok());
    ASSERT_TRUE(m_store->WriteValue(Key, u"WindowLeft", DWord(10)).ok());
    // Key and value name in other cases reach the same key and overwrite the same value: 20
    // replaces 10.
    ASSERT_TRUE(m_store->WriteValue(u"SOFTWARE\\ostrelware\\system manager", u"WINDOWLEFT", DWord(20)).ok());
    ASSERT_TRUE(m_store->WriteValue(Key, u"Caption", Text(u"x")).ok());

    EXPECT_EQ(m_store->ReadValue(Key, u"windowleft"), DWord(20));
    // Listed names keep the spelling of the first write, "WindowLeft", with no second entry for
    // "WINDOWLEFT".
    EXPECT_THAT(m_store->ValueNames(Key), UnorderedElementsAre(u"WindowLeft", u"Caption"));
    EXPECT_TRUE(m_store->KeyExists(u"software\\OSTRELWARE"));
}

TEST_F(RegistryStoreBehaviour, MissingKeysAndValuesAreReportedAsNotFound)
{
    EXPECT_EQ(m_store->ReadValue(Key, u"Anything"), std::nullopt);
    // Writing does not create a missing key; the key must exist first.
    EXPECT_EQ(m_store->WriteValue(Key, u"Anything", DWord(1)).status, RegistryStatus::NotFound);
    EXPECT_EQ(m_store->DeleteValue(Key, u"Anything").status, RegistryStatus::NotFound);
    EXPECT_THAT(m_store->ValueNames(Key), IsEmpty());
    EXPECT_THAT(m_store->SubKeyNames(Key), IsEmpty());
    EXPECT_FALSE(m_store->KeyExists(Key));

    ASSERT_TRUE(m_store->CreateKey(Key).ok());
    // Even with the key present, a value that was never written is NotFound.
    EXPECT_EQ(m_store->DeleteValue(Key, u"Anything").status, RegistryStatus::NotFound);
    EXPECT_EQ(m_store->ReadValue(Key, u"Anything"), std::nullopt);
}

TEST_F(RegistryStoreBehaviour, ADeletedValueIsGoneAndItsNeighboursStay)
{
    ASSERT_TRUE(m_store->CreateKey(Key).ok());
    ASSERT_TRUE(m_store->WriteValue(Key, u"Keep", DWord(1)).ok());
    ASSERT_TRUE(m_store->WriteValue(Key, u"Drop", Text(u"gone")).ok());
    // Deleting by a differently cased name removes "Drop".
    ASSERT_TRUE(m_store->DeleteValue(Key, u"DROP").ok());

    const auto reopened = m_scratch.Open();
    EXPECT_EQ(reopened->ReadValue(Key, u"Drop"), std::nullopt);
    EXPECT_EQ(reopened->ReadValue(Key, u"Keep"), DWord(1));
    EXPECT_THAT(reopened->ValueNames(Key), UnorderedElementsAre(u"Keep"));
}

TEST_F(RegistryStoreBehaviour, AKeyNameWithAControlCharacterIsRefused)
{
    for (const std::u16string &bad :
         {std::u16string(u"Soft\u0001ware"), std::u16string(u"Software\\Line\nBreak"), std::u16string(u"Nul\0X", 5)}) {
        EXPECT_EQ(m_store->CreateKey(bad).status, RegistryStatus::InvalidName);
        EXPECT_FALSE(m_store->KeyExists(bad));
    }
}

TEST_F(RegistryStoreBehaviour, AFreshStoreIsWritableAndHasNoProblems)
{
    EXPECT_TRUE(m_store->IsWritable());
    // A fresh store has gathered no problems to hand over.
    EXPECT_THAT(m_store->TakeProblems(), IsEmpty());
}

} // namespace
} // namespace corvane::platform
