// The editor of "Battery low": the charge in percent at or below which the action comes, on battery.

#include "ui/conditions/condition_editor.h"
#include "ui/controls/spin_edit.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The percent range runs from 1 to 99, and the field is 46 pixels wide.
constexpr int PercentMinimum = 1;
constexpr int PercentMaximum = 99;
constexpr int PercentWidth = 46;

class TBatteryEditor final : public TConditionEditor
{
public:
    using TConditionEditor::TConditionEditor;

    QString SheetName() const override { return u"BatterySheet"_s; }
    // The sheet holds no duration, so no preset list stands beside it.
    bool UsesPresets() const override { return false; }

    void Create(QWidget *sheet) override
    {
        // The initial percent is the default of the kind's first stored value. The field stays at
        // the label's start until UpdateTexts places it into the gap.
        std::tie(m_label, m_percent) = CreateOwnThreshold(
            sheet, u"BatteryThreshold"_s, u"When on battery at or below                   %"_s, PercentMinimum,
            PercentMaximum, Kind().StoredValues().front().defaultValue, PercentWidth);
    }

    void Load(const TShutdownAction &action) override
    {
        // Code, not the user, is setting the field here, so the guard keeps the change handlers
        // quiet.
        const QScopedValueRollback guard(m_page.settingFields, true);
        m_percent->setValue(action.Threshold);
    }

    QString Fill(TShutdownAction &action) const override
    {
        action.Threshold = Percent();
        // The row text is the rounded percent and a sign, e.g. 20 gives "20%".
        return QString::number(action.Threshold) + u'%';
    }

    void LoadSettings(const TShutdownSettingValues &values) override
    {
        const QScopedValueRollback guard(m_page.settingFields, true);
        // A stored value outside 1 to 99 is clamped, e.g. 0 loads as 1.
        m_percent->setValue(std::clamp(values.Stored(Kind().StoredValues().front()), PercentMinimum, PercentMaximum));
    }

    void StoreSettings(TShutdownSettingValues &values) const override
    {
        values.SetStored(Kind().StoredValues().front(), Percent());
    }

    void UpdateTexts(const QString &caption) override
    {
        // The caption is unused, because PlaceThreshold names the field from its label's text.
        static_cast<void>(caption);
        PlaceThreshold(m_label, m_percent);
    }

    QList<QWidget *> Controls() const override { return {m_percent}; }

private:
    // The field's value is rounded to the nearest whole number.
    std::int32_t Percent() const { return static_cast<std::int32_t>(std::nearbyint(m_percent->value())); }

    QLabel *m_label = nullptr;
    TBrixTBXSpinEdit *m_percent = nullptr;
};

} // namespace

std::unique_ptr<TConditionEditor> CreateBatteryEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    return std::make_unique<TBatteryEditor>(page, kind);
}

} // namespace corvane
