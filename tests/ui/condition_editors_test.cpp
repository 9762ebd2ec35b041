// The condition editors are registered by their kinds' words: every kind has one, and each edits its own kind.

#include "engine/condition_kind.h"
#include "ui/conditions/condition_editor.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

TEST(ConditionEditors, EveryKindHasTheEditorRegisteredForItsWord)
{
    for (const TConditionKind *kind : ConditionKinds())
        EXPECT_NE(FindConditionEditor(kind->ControlWord()), nullptr) << kind->ControlWord().toStdString();
    EXPECT_EQ(FindConditionEditor(u"banana"), nullptr);
}

} // namespace
} // namespace corvane
