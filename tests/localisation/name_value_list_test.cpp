/*
 * Checks NameValueList: rows of the form name=value, looked up by name without regard to case,
 * where the first matching row wins. Comment rows and rows without a separator never match, and
 * Remove and SetValue change the stored rows.
 */
#include "localisation/name_value_list.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST(NameValueList, FindsTheFirstRowWithANameWithoutRegardToCase)
{
    // Every lookup below has to skip an earlier row: a comment, a row with no separator, or a
    // second row with the same name.
    const NameValueList list({u"// form-Button1-replace=Commented"_s, u"no separator"_s,
                              u"form-Button1-replace=First"_s, u"FORM-BUTTON1-REPLACE=Second"_s,
                              u"form-Label1-replace="_s, u"form-url=a=b"_s});

    EXPECT_EQ(list.Value(u"Form-button1-Replace"_s), u"First"_s);
    EXPECT_EQ(list.Value(u"form-Label1-replace"_s), QString()) << "an empty value is a row that exists";
    EXPECT_FALSE(list.Value(u"form-Missing"_s).has_value());
    EXPECT_EQ(list.Value(u"form-url"_s), u"a=b"_s) << "the value runs from the first separator";
    EXPECT_FALSE(list.Contains(u"no separator"_s));
    EXPECT_FALSE(list.Contains(u"// form-Button1-replace"_s)) << "a comment row never matches";
}

TEST(NameValueList, RemovingTheFirstRowUncoversTheNextOneWithThatName)
{
    NameValueList list({u"a=1"_s, u"b=2"_s, u"A=3"_s});
    // Remove drops only the first match, so the later A=3 becomes the answer for "a".
    ASSERT_TRUE(list.Remove(u"a"_s));
    EXPECT_EQ(list.Value(u"a"_s), u"3"_s);
    EXPECT_EQ(list.Value(u"b"_s), u"2"_s);
    EXPECT_FALSE(list.Remove(u"missing"_s));
}

TEST(NameValueList, SetValueChangesTheFirstRowOrAppends)
{
    NameValueList list({u"ConstList=english.lng"_s});
    // SetValue rewrites the first match with the name as given here, as Rows shows. The second
    // call finds no row and appends one.
    list.SetValue(u"constlist"_s, u"russian.lng"_s);
    list.SetValue(u"shutdown_manager"_s, u"russian.lng"_s);
    EXPECT_EQ(list.Rows(), (QStringList{u"constlist=russian.lng"_s, u"shutdown_manager=russian.lng"_s}));
    EXPECT_EQ(list.Value(u"SHUTDOWN_MANAGER"_s), u"russian.lng"_s);
}

} // namespace
} // namespace corvane
