// The editor of "CPU usage": the threshold in percent, and below it how long the usage must stay under it.

#include "support/brix_utils.h"
#include "ui/conditions/duration_editor.h"
#include "ui/conditions/editor_layout.h"
#include "ui/confirm_window.h"
#include "ui/controls/spin_edit.h"

#include <QLabel>
#include <QScopedValueRollback>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The threshold takes slot 7 of the page's fields and slot 8 of its labels.
constexpr int ThresholdField = 7;
constexpr int ThresholdLabel = 8;
constexpr int ThresholdMinimum = 0;
constexpr int ThresholdMaximum = 101;
constexpr int ThresholdValue = 27;
constexpr QSize ThresholdSize{46, 24};

// The duration fields are numbered 4 to 6, their unit labels 12, 13 and 1, and they start at 24
// hours 59 minutes 59 seconds.
constexpr std::array<TTimeFieldDesign, 3> Fields{{
    {4, TimeUnit::Hours, 12, 0, 24, 24},
    {5, TimeUnit::Minutes, 13, 0, 59, 59},
    {6, TimeUnit::Seconds, 1, 0, 59, 59},
}};

class TCpuEditor final : public TDurationEditor
{
public:
    TCpuEditor(const TConditionPageContext &page, const TConditionKind &kind)
        : TDurationEditor(page, kind, u"SpTBXTabSheet4"_s, Fields)
    {}

    void Create(QWidget *sheet) override
    {
        using namespace editor_layout;
        // The duration stands one row lower, below the threshold.
        m_fields = CreateTimeFields(sheet, m_designs, 1);
        // The blanks in the caption mark where PlaceThreshold, called from UpdateTexts, puts the
        // threshold field.
        m_label = NewConditionLabel(m_page, sheet, ThresholdLabel, u"When lower than                   %"_s);
        m_label->move(FieldLeft, FieldTop);
        m_label->setMinimumHeight(ThresholdSize.height());
        m_threshold =
            NewConditionField(m_page, sheet, ThresholdField, ThresholdMinimum, ThresholdMaximum, ThresholdValue);
        m_threshold->setGeometry(QRect(QPoint(FieldLeft, FieldTop), ThresholdSize));
        m_label->setBuddy(m_threshold);
    }

    void Load(const TShutdownAction &action) override
    {
        // SetDuration guards its own writes, so the threshold needs a guard of its own.
        SetDuration(action.Seconds);
        const QScopedValueRollback guard(m_page.settingFields, true);
        m_threshold->setValue(action.CpuLimit);
    }

    QString Fill(TShutdownAction &action) const override
    {
        action.Seconds = Duration();
        // The field's value is rounded to a whole percent before it is written into the task.
        action.CpuLimit = static_cast<std::int32_t>(std::nearbyint(m_threshold->value()));
        // With a limit of 27, the text reads "27% (" followed by the formatted duration and ")".
        return QString::number(action.CpuLimit) + u"% ("_s + FormatDelayTime(action.Seconds, m_page.messages()) + u')';
    }

    void LoadSettings(const TShutdownSettingValues &values) override
    {
        // The first stored value holds the duration and the second the threshold, so the kind must
        // supply at least two.
        const auto stored = m_kind.StoredValues();
        SetDuration(values.Stored(stored[0]));
        const QScopedValueRollback guard(m_page.settingFields, true);
        m_threshold->setValue(values.Stored(stored[1]));
    }

    void StoreSettings(TShutdownSettingValues &values) const override
    {
        const auto stored = m_kind.StoredValues();
        values.SetStored(stored[0], Duration());
        values.SetStored(stored[1], m_threshold->value());
    }

    void UpdateTexts(const QString &caption) override
    {
        PlaceThreshold(m_label, m_threshold);
        NameTimeFields(m_designs, caption);
    }

    // The duration fields come first, then the threshold field.
    QList<QWidget *> Controls() const override { return TDurationEditor::Controls() << m_threshold; }

private:
    QLabel *m_label = nullptr;
    TBrixTBXSpinEdit *m_threshold = nullptr;
};

} // namespace

std::unique_ptr<TConditionEditor> CreateCpuEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    return std::make_unique<TCpuEditor>(page, kind);
}

} // namespace corvane
