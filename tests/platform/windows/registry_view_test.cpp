// The registry store works on the real registry below HKEY_CURRENT_USER, in its 64-bit view.
#include "platform/windows/registry_store_windows.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace corvane::platform {
namespace {

class RegistryViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_base.c_str()); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_base.c_str()); }

    std::unique_ptr<RegistryStore> Open() const
    {
        return windows::OpenRegistryStoreBelow(std::u16string(m_base.begin(), m_base.end()));
    }

    // The value as the registry itself holds it in the given view; REG_NONE when it is not there.
    DWORD TypeInView(const std::wstring &key, const wchar_t *name, REGSAM view, std::wstring *text = nullptr) const
    {
        HKEY handle = nullptr;
        const std::wstring path = m_base + L"\\" + key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
            return REG_NONE;
        DWORD type = REG_NONE;
        wchar_t data[256] = {};
        DWORD size = sizeof(data);
        if (::RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) != ERROR_SUCCESS)
            type = REG_NONE;
        else if (text != nullptr)
            *text = std::wstring(data, size / sizeof(wchar_t));
        ::RegCloseKey(handle);
        return type;
    }

    const std::wstring m_base = L"Software\\Corvane Tests\\view-" + std::to_wstring(::GetCurrentProcessId());
};

TEST_F(RegistryViewTest, ValuesLandInTheSixtyFourBitViewWithTheirTypesAndTerminator)
{
    const auto store = Open();
    ASSERT_TRUE(store->CreateKey(u"Settings").ok());
    ASSERT_TRUE(store->WriteValue(u"Settings", u"Name", {RegistryValueType::String, u"abc", 0}).ok());
    ASSERT_TRUE(store->WriteValue(u"Settings", u"Path", {RegistryValueType::ExpandString, u"%TEMP%", 0}).ok());
    ASSERT_TRUE(store->WriteValue(u"Settings", u"Count", {RegistryValueType::DWord, {}, 7}).ok());

    std::wstring text;
    EXPECT_EQ(TypeInView(L"Settings", L"Name", KEY_WOW64_64KEY, &text), DWORD{REG_SZ});
    // Strings are stored with their terminating NUL, as other programs reading the key expect.
    EXPECT_EQ(text, std::wstring(L"abc", 4));
    EXPECT_EQ(TypeInView(L"Settings", L"Path", KEY_WOW64_64KEY), DWORD{REG_EXPAND_SZ});
    EXPECT_EQ(TypeInView(L"Settings", L"Count", KEY_WOW64_64KEY), DWORD{REG_DWORD});
}

TEST_F(RegistryViewTest, ValuesOfOtherTypesAreNotReadAsOurs)
{
    HKEY handle = nullptr;
    const std::wstring path = m_base + L"\\Foreign";
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                                nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const BYTE bytes[3] = {1, 2, 3};
    ::RegSetValueExW(handle, L"Binary", 0, REG_BINARY, bytes, sizeof(bytes));
    // A string written by another program without its terminator still reads whole.
    ::RegSetValueExW(handle, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"xyz"), 3 * sizeof(wchar_t));
    ::RegCloseKey(handle);

    const auto store = Open();
    EXPECT_EQ(store->ReadValue(u"Foreign", u"Binary"), std::nullopt);
    EXPECT_EQ(store->ReadValue(u"Foreign", u"Bare"), (RegistryValue{RegistryValueType::String, u"xyz", 0}));
}

} // namespace
} // namespace corvane::platform
