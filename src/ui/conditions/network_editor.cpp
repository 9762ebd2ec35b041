// The editor of "Network traffic": the threshold in KB/s, and below it how long the traffic must average under it.

#include "ui/conditions/condition_editor.h"
#include "ui/confirm_window.h"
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

// The threshold ranges from 1 to 99999 KB/s. The 64-pixel width gives room for five digits, the
// field's maximum length.
constexpr int ThresholdMinimum = 1;
constexpr int ThresholdMaximum = 99999;
constexpr int ThresholdWidth = 64;

class TNetworkEditor final : public TConditionEditor
{
public:
    using TConditionEditor::TConditionEditor;

    QString SheetName() const override { return u"NetworkSheet"_s; }

    void Create(QWidget *sheet) override
    {
        // The first stored value holds the period and the second the threshold; the initial values
        // are their defaults.
        const auto stored = Kind().StoredValues();
        std::tie(m_label, m_threshold) =
            CreateOwnThreshold(sheet, u"NetworkThreshold"_s, u"Below                      KB/s"_s, ThresholdMinimum,
                               ThresholdMaximum, stored[1].defaultValue, ThresholdWidth);
        // The period stands one row lower, below the threshold.
        m_period = CreateOwnTimeFields(sheet, u"NetworkPeriod"_s, 1);
        // CreateOwnTimeFields sets no value, so the period's default is put in here, quietly
        // through SetSeconds.
        SetDuration(stored[0].defaultValue);
    }

    int Duration() const override { return Seconds(m_period.fields); }
    void SetDuration(int seconds) override { SetSeconds(m_period.fields, seconds); }

    void Load(const TShutdownAction &action) override
    {
        SetDuration(action.Seconds);
        // SetDuration guarded only its own writes, so the threshold needs a guard of its own.
        const QScopedValueRollback guard(m_page.settingFields, true);
        m_threshold->setValue(action.Threshold);
    }

    QString Fill(TShutdownAction &action) const override
    {
        action.Seconds = Duration();
        // The field's value is rounded to the nearest whole number.
        action.Threshold = static_cast<std::int32_t>(std::nearbyint(m_threshold->value()));
        // With a threshold of 500, the text reads "500 KB/s (" followed by the formatted period
        // and ")".
        return QString::number(action.Threshold) + u" KB/s ("_s + FormatDelayTime(action.Seconds, m_page.messages()) +
               u')';
    }

    void LoadSettings(const TShutdownSettingValues &values) override
    {
        const auto stored = Kind().StoredValues();
        SetDuration(values.Stored(stored[0]));
        const QScopedValueRollback guard(m_page.settingFields, true);
        // A stored threshold outside 1 to 99999 is clamped, e.g. 0 loads as 1.
        m_threshold->setValue(std::clamp(values.Stored(stored[1]), ThresholdMinimum, ThresholdMaximum));
    }

    void StoreSettings(TShutdownSettingValues &values) const override
    {
        const auto stored = Kind().StoredValues();
        values.SetStored(stored[0], Duration());
        values.SetStored(stored[1], static_cast<std::int32_t>(std::nearbyint(m_threshold->value())));
    }

    void UpdateTexts(const QString &caption) override
    {
        PlaceThreshold(m_label, m_threshold);
        // The own-fields overload also sets the unit labels' translated texts, which the numbered
        // fields' labels do not need.
        NameTimeFields(m_period, caption);
    }

    QList<QWidget *> Controls() const override
    {
        // The threshold comes first, then hours, minutes and seconds.
        return {m_threshold, m_period.fields[0], m_period.fields[1], m_period.fields[2]};
    }

private:
    QLabel *m_label = nullptr;
    TBrixTBXSpinEdit *m_threshold = nullptr;
    TOwnTimeFields m_period;
};

} // namespace

std::unique_ptr<TConditionEditor> CreateNetworkEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    return std::make_unique<TNetworkEditor>(page, kind);
}

} // namespace corvane
