// The editor of "Idle time": hours, minutes and seconds without user input.

#include "ui/conditions/duration_editor.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

std::unique_ptr<TConditionEditor> CreateIdleEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    constexpr std::array<TTimeFieldDesign, 3> Fields{{
        {11, TimeUnit::Hours, 9, 0, 24, 2},
        {12, TimeUnit::Minutes, 10, 0, 59, 59},
        {13, TimeUnit::Seconds, 11, 0, 59, 59},
    }};
    return std::make_unique<TDurationEditor>(page, kind, u"SpTBXTabSheet7"_s, Fields);
}

} // namespace corvane
