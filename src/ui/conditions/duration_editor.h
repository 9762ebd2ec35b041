/*
 * Declares the editor used directly by the delay and idle kinds and extended by the CPU kind. It
 * keeps the sheet name and three field designs from construction and the fields that Create builds
 * from those designs. Duration, SetDuration, Load, Fill, the stored values and Controls all go
 * through those fields, so Create must run before any of them. A subclass may add controls by
 * extending Create, Fill and Controls.
 */
#pragma once

#include "ui/conditions/condition_editor.h"

namespace corvane {

/// The editor of a kind whose only value is a duration in Seconds, kept as its first stored value.
class TDurationEditor : public TConditionEditor
{
public:
    TDurationEditor(const TConditionPageContext &page, const TConditionKind &kind, QString sheetName,
                    const std::array<TTimeFieldDesign, 3> &designs);

    QString SheetName() const override { return m_sheetName; }
    void Create(QWidget *sheet) override;
    int Duration() const override { return Seconds(m_fields); }
    void SetDuration(int seconds) override { SetSeconds(m_fields, seconds); }
    void Load(const TShutdownAction &action) override { SetDuration(action.Seconds); }
    QString Fill(TShutdownAction &action) const override;
    void LoadSettings(const TShutdownSettingValues &values) override;
    void StoreSettings(TShutdownSettingValues &values) const override;
    void UpdateTexts(const QString &caption) override { NameTimeFields(m_designs, caption); }
    QList<QWidget *> Controls() const override;

protected:
    const QString m_sheetName;
    const std::array<TTimeFieldDesign, 3> m_designs;
    // These stay null until Create has run.
    std::array<TBrixTBXSpinEdit *, 3> m_fields{};
};

} // namespace corvane
