// The editor of "Delay": hours, minutes and seconds.

#include "ui/conditions/duration_editor.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

// A plain duration editor on numbered fields 1 to 3, with unit labels 3 to 5, starting at 2 hours
// 59 minutes 59 seconds.
std::unique_ptr<TConditionEditor> CreateDelayEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    constexpr std::array<TTimeFieldDesign, 3> Fields{{
        {1, TimeUnit::Hours, 3, -1, 24, 2},
        {2, TimeUnit::Minutes, 4, -1, 60, 59},
        {3, TimeUnit::Seconds, 5, -1, 60, 59},
    }};
    return std::make_unique<TDurationEditor>(page, kind, u"SpTBXTabSheet5"_s, Fields);
}

} // namespace corvane
