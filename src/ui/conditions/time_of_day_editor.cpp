// The editor of the time-of-day condition: the hours, minutes and seconds of a time of day.

#include "diagnostics/locale_format.h"
#include "ui/confirm_window.h"
#include "ui/conditions/condition_editor.h"
#include "ui/controls/spin_edit.h"

#include <QDateTime>
#include <QScopedValueRollback>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr std::int32_t SecondsPerMinute = 60;
constexpr std::int64_t MillisecondsPerDay = 86'400'000;

constexpr std::array<TTimeFieldDesign, 3> Fields{{
    {8, TimeUnit::Hours, 6, -1, 23, 2},
    {9, TimeUnit::Minutes, 7, -1, 60, 59},
    {10, TimeUnit::Seconds, 2, -1, 60, 59},
}};

// The time of day a TDateTime's fraction stands for.
QTime TimeOfDay(TDateTime value)
{
    const double fraction = std::isfinite(value) ? std::fmod(std::fabs(value), 1.0) : 0.0;
    const auto ms = std::llround(fraction * static_cast<double>(MillisecondsPerDay)) % MillisecondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

class TTimeOfDayEditor final : public TConditionEditor
{
public:
    using TConditionEditor::TConditionEditor;

    QString SheetName() const override { return u"SpTBXTabSheet6"_s; }
    void Create(QWidget *sheet) override { m_fields = CreateTimeFields(sheet, Fields); }

    void ApplyPreset(int preset, int seconds) override
    {
        // The list offers the time of day that many minutes from now, and remembers the choice.
        m_page.settings.LastExsact = preset;
        SetTime(m_page.now() + seconds * OneSecond);
    }

    int ChosenPreset() const override { return m_page.settings.LastExsact; }
    // A time of day matches no duration: the list keeps the offset last chosen, so the arrow keys move on from it.
    int MarkedPreset() const override { return m_page.settings.LastExsact; }

    void Load(const TShutdownAction &action) override { SetTime(action.ExactTime); }

    QString Fill(TShutdownAction &action) const override
    {
        action.ExactTime = GetDateTimeFromEdit(m_fields[0], m_fields[1], m_fields[2]);
        return LongTimeText(QDateTime(QDate::currentDate(), TimeOfDay(action.ExactTime)));
    }

    void LoadSettings(const TShutdownSettingValues &values) override
    {
        const bool knownPreset = values.LastExsact >= 0 && values.LastExsact < static_cast<int>(DelayPresets.size());
        const std::int32_t minutes = DelayPresets[knownPreset ? static_cast<std::size_t>(values.LastExsact) : 0];
        SetTime(m_page.now() + minutes * SecondsPerMinute * OneSecond);
    }

    // The preset list keeps LastExsact as it is chosen.
    void StoreSettings(TShutdownSettingValues &) const override {}

    void UpdateTexts(const QString &caption) override { NameTimeFields(Fields, caption); }

    QList<QWidget *> Controls() const override { return {m_fields.begin(), m_fields.end()}; }

private:
    void SetTime(TDateTime value)
    {
        const QScopedValueRollback guard(m_page.settingFields, true);
        SetDateTimeToEdit(m_fields[0], m_fields[1], m_fields[2], value);
    }

    std::array<TBrixTBXSpinEdit *, 3> m_fields{};
};

} // namespace

std::unique_ptr<TConditionEditor> CreateTimeOfDayEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    return std::make_unique<TTimeOfDayEditor>(page, kind);
}

} // namespace corvane
