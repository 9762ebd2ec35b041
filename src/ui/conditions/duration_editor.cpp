/*
 * Gives the duration editor its sheet of three numbered time fields, built from the designs. The
 * task's Seconds and the kind's first stored value both pass through Duration and SetDuration, so
 * every write is guarded quietly by SetSeconds. The task row's text is the formatted duration
 * alone.
 */
#include "ui/conditions/duration_editor.h"

#include "ui/confirm_window.h"
#include "ui/controls/spin_edit.h"

#include <utility>

namespace corvane {

TDurationEditor::TDurationEditor(const TConditionPageContext &page, const TConditionKind &kind, QString sheetName,
                                 const std::array<TTimeFieldDesign, 3> &designs)
    : TConditionEditor(page, kind), m_sheetName(std::move(sheetName)), m_designs(designs)
{}

void TDurationEditor::Create(QWidget *sheet)
{
    m_fields = CreateTimeFields(sheet, m_designs);
}

QString TDurationEditor::Fill(TShutdownAction &action) const
{
    action.Seconds = Duration();
    return FormatDelayTime(action.Seconds, m_page.messages());
}

void TDurationEditor::LoadSettings(const TShutdownSettingValues &values)
{
    SetDuration(values.Stored(m_kind.StoredValues().front()));
}

void TDurationEditor::StoreSettings(TShutdownSettingValues &values) const
{
    values.SetStored(m_kind.StoredValues().front(), Duration());
}

QList<QWidget *> TDurationEditor::Controls() const
{
    // The controls come in the designs' order.
    return {m_fields.begin(), m_fields.end()};
}

} // namespace corvane
