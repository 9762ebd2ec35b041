/*
 * Registers every condition kind's editor and holds the helpers the editors share. One macro list
 * pairs each kind's word with its factory function and is expanded twice: once to declare the
 * factories, once into a static table that FindConditionEditor searches. CreateConditionEditors
 * walks ConditionKinds and asks that table for each kind. The helpers build a sheet's spin fields
 * and labels, either numbered ones entered into the page's shared arrays or a sheet's own. They
 * also place a threshold field inside its label and convert three time fields to and from seconds
 * under the page's settingFields guard.
 */
#include "ui/conditions/condition_editor.h"

#include "localisation/message_table.h"
#include "support/brix_utils.h"
#include "ui/conditions/editor_layout.h"
#include "ui/controls/spin_edit.h"

#include <QLabel>
#include <QScopedValueRollback>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

// Every kind's editor, a line each, by the word of the kind it edits; each is defined in its own file in
// ui/conditions as a function of this name.
#define CORVANE_CONDITION_EDITORS(EDITOR)                                                                              \
    EDITOR(u"delay", CreateDelayEditor)                                                                                \
    EDITOR(u"time", CreateTimeOfDayEditor)                                                                             \
    EDITOR(u"idle", CreateIdleEditor)                                                                                  \
    EDITOR(u"cpu", CreateCpuEditor)                                                                                    \
    EDITOR(u"programs", CreateProgramClosedEditor)                                                                     \
    EDITOR(u"network", CreateNetworkEditor)                                                                            \
    EDITOR(u"playback", CreatePlaybackEditor)                                                                          \
    EDITOR(u"battery", CreateBatteryEditor)

// Each list line becomes a declaration of its factory, so this file can take the factories'
// addresses without including their files.
#define CORVANE_DECLARE_EDITOR(word, name)                                                                             \
    std::unique_ptr<TConditionEditor> name(const TConditionPageContext &page, const TConditionKind &kind);
CORVANE_CONDITION_EDITORS(CORVANE_DECLARE_EDITOR)
#undef CORVANE_DECLARE_EDITOR

TConditionEditorFactory FindConditionEditor(QStringView word)
{
    struct Registered
    {
        QStringView word;
        TConditionEditorFactory factory;
    };
// Each list line becomes a table entry of its word and the factory's address, so adding a line to
// the list both declares and registers an editor.
#define CORVANE_LIST_EDITOR(word, name) {word, &name},
    static constexpr Registered editors[] = {CORVANE_CONDITION_EDITORS(CORVANE_LIST_EDITOR)};
#undef CORVANE_LIST_EDITOR
    // The search is linear and the first match wins, so if two lines share a word, the earlier one
    // is used.
    for (const Registered &editor : editors) {
        if (editor.word == word)
            return editor.factory;
    }
    return nullptr;
}

std::vector<std::unique_ptr<TConditionEditor>> CreateConditionEditors(const TConditionPageContext &page)
{
    std::vector<std::unique_ptr<TConditionEditor>> editors;
    // A kind whose word has no registered editor is skipped, so the result can be shorter than
    // ConditionKinds and its positions then no longer line up with the kinds'.
    for (const TConditionKind *kind : ConditionKinds()) {
        if (const TConditionEditorFactory factory = FindConditionEditor(kind->ControlWord()))
            editors.push_back(factory(page, *kind));
    }
    return editors;
}

namespace {

// Gives the English unit caption, used where no translated text is available; Seconds, and any
// value outside the three enumerators, falls through to "sec".
QString UnitCaption(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::Hours:
        return u"hrs"_s;
    case TimeUnit::Minutes:
        return u"min"_s;
    case TimeUnit::Seconds:
        break;
    }
    return u"sec"_s;
}

} // namespace

// The number is one-based and picks slot number - 1 of the page's 13 fields, so it must lie
// between 1 and 13; a later field with the same number replaces the earlier one in the array.
TBrixTBXSpinEdit *NewConditionField(TConditionPageContext &page, QWidget *sheet, int number, int minimum, int maximum,
                                    int value)
{
    auto *field = new TBrixTBXSpinEdit(sheet);
    field->setObjectName(u"BrixTBXSpinEdit"_s + QString::number(number));
    field->setRange(minimum, maximum);
    field->setValue(value);
    field->SetMaxLength(editor_layout::FieldMaxLength);
    page.fields[static_cast<std::size_t>(number - 1)] = field;
    return field;
}

// The label number is one-based like the field's, e.g. label 12 goes into slot 11 of the page's
// labels.
QLabel *NewConditionLabel(TConditionPageContext &page, QWidget *sheet, int number, const QString &caption)
{
    auto *label = new QLabel(caption, sheet);
    label->setObjectName(u"SpTBXLabel"_s + QString::number(number));
    page.labels[static_cast<std::size_t>(number - 1)] = label;
    return label;
}

std::array<TBrixTBXSpinEdit *, 3>
TConditionEditor::CreateTimeFields(QWidget *sheet, const std::array<TTimeFieldDesign, 3> &designs, int rowOffset)
{
    using namespace editor_layout;
    std::array<TBrixTBXSpinEdit *, 3> fields{};
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const TTimeFieldDesign &design = designs[i];
        // The row is the unit's enumerator (Hours 0, Minutes 1, Seconds 2) plus the offset; e.g.
        // seconds with offset 1 is row 3, at y = 12 + 3 * 34 = 114.
        const int row = static_cast<int>(design.unit) + rowOffset;
        TBrixTBXSpinEdit *field =
            NewConditionField(m_page, sheet, design.number, design.minimum, design.maximum, design.value);
        field->setGeometry(QRect(QPoint(FieldLeft, FieldTop + row * FieldPitch), FieldSize));
        // The unit label sits right of the field, at x = 6 + 52 + 4 = 62, on the same row.
        QLabel *label = NewConditionLabel(m_page, sheet, design.label, UnitCaption(design.unit));
        label->setGeometry(
            QRect(QPoint(FieldLeft + FieldSize.width() + UnitGap, FieldTop + row * FieldPitch), UnitSize));
        // The buddy lets the label's mnemonic move the focus to its field.
        label->setBuddy(field);
        fields[i] = field;
    }
    return fields;
}

TConditionEditor::TOwnTimeFields TConditionEditor::CreateOwnTimeFields(QWidget *sheet, const QString &prefix,
                                                                       int rowOffset)
{
    using namespace editor_layout;
    // Own fields range from 0 up to 24 hours, 59 minutes and 59 seconds. No value is set here, so
    // the caller puts in the initial duration.
    static constexpr std::array<std::pair<TimeUnit, int>, 3> Units{
        {{TimeUnit::Hours, 24}, {TimeUnit::Minutes, 59}, {TimeUnit::Seconds, 59}}};
    static const std::array<QString, 3> Names{u"Hours"_s, u"Minutes"_s, u"Seconds"_s};
    TOwnTimeFields own;
    for (std::size_t i = 0; i < Units.size(); ++i) {
        const auto [unit, maximum] = Units[i];
        const int row = static_cast<int>(unit) + rowOffset;
        auto *field = new TBrixTBXSpinEdit(sheet);
        field->setObjectName(prefix + Names[i]);
        field->setRange(0, maximum);
        field->SetMaxLength(FieldMaxLength);
        field->setGeometry(QRect(QPoint(FieldLeft, FieldTop + row * FieldPitch), FieldSize));
        auto *label = new QLabel(UnitCaption(unit), sheet);
        label->setObjectName(prefix + Names[i] + u"Label"_s);
        label->setGeometry(
            QRect(QPoint(FieldLeft + FieldSize.width() + UnitGap, FieldTop + row * FieldPitch), UnitSize));
        label->setBuddy(field);
        // Unlike the numbered fields, these are not entered into the page's arrays. This is why
        // the TOwnTimeFields overload of NameTimeFields sets their unit texts itself.
        own.fields[i] = field;
        own.units[i] = label;
    }
    return own;
}

void TConditionEditor::NameTimeFields(const TOwnTimeFields &fields, const QString &caption) const
{
    // The units read as the message table has them, as the numbered fields' do.
    static constexpr std::array<std::pair<TimeUnit, int>, 3> Rows{{{TimeUnit::Hours, MessageRow::Hrs},
                                                                   {TimeUnit::Minutes, MessageRow::Min},
                                                                   {TimeUnit::Seconds, MessageRow::Sec}}};
    // The message rows are fetched once per call and reused for all three units.
    const QStringList messages = m_page.messages();
    const QString condition = DeleteAmperstand(caption);
    for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        const auto [unit, row] = Rows[i];
        // A message row is used only if it exists and is non-empty; otherwise the English caption
        // from UnitCaption stands.
        fields.units[i]->setText(row < messages.size() && !messages.at(row).isEmpty() ? messages.at(row)
                                                                                      : UnitCaption(unit));
        // The accessible name is the caption and the unit without '&', e.g. "&Network" with the
        // fallback "min" reads "Network min".
        fields.fields[i]->setAccessibleName(condition + u' ' + DeleteAmperstand(fields.units[i]->text()));
    }
}

// Both label and field start at the first row's origin. The field covers the label's start until
// PlaceThreshold moves it into the gap.
std::pair<QLabel *, TBrixTBXSpinEdit *> TConditionEditor::CreateOwnThreshold(QWidget *sheet, const QString &name,
                                                                             const QString &caption, int minimum,
                                                                             int maximum, int value, int width)
{
    using namespace editor_layout;
    auto *label = new QLabel(caption, sheet);
    label->setObjectName(name + u"Label"_s);
    label->move(FieldLeft, FieldTop);
    label->setMinimumHeight(FieldSize.height());
    auto *field = new TBrixTBXSpinEdit(sheet);
    field->setObjectName(name);
    field->setRange(minimum, maximum);
    field->setValue(value);
    // The field accepts as many characters as the maximum has digits, e.g. 2 for 99 and 5 for
    // 99999.
    field->SetMaxLength(static_cast<int>(QString::number(maximum).size()));
    field->setGeometry(QRect(QPoint(FieldLeft, FieldTop), QSize(width, FieldSize.height())));
    label->setBuddy(field);
    return {label, field};
}

void TConditionEditor::PlaceThreshold(QLabel *label, TBrixTBXSpinEdit *field)
{
    // The field sits in the gap of its label: after the label's text up to the first character of its first run of
    // three blanks.
    const QString text = DeleteAmperstand(label->text());
    // For "Below                      KB/s", the first run of three blanks starts at index 5.
    const qsizetype gap = text.indexOf(u"   "_s);
    // The head keeps the first blank of the run, e.g. "Below ", so the field starts one blank
    // after the word. Without a run of blanks, the head is empty and the field stays at the
    // label's left edge.
    const QString head = gap >= 0 ? text.left(gap + 1) : QString();
    // The label is sized to its current, possibly translated, text before the field's offset is
    // measured.
    label->adjustSize();
    // The offset is the head's width in the label's own font, so the field follows the text in any
    // language.
    field->move(label->x() + label->fontMetrics().horizontalAdvance(head), field->y());
    // The field overlaps the label and is raised so that it draws above it.
    field->raise();
    // simplified() collapses the run of blanks, so a screen reader hears e.g. "Below KB/s".
    field->setAccessibleName(text.simplified());
}

int TConditionEditor::Seconds(const std::array<TBrixTBXSpinEdit *, 3> &fields)
{
    // The array is read as hours, minutes and seconds in that order, so the callers' designs must
    // list the fields in that order.
    return GetTimeFromEdit(fields[0], fields[1], fields[2]);
}

void TConditionEditor::SetSeconds(const std::array<TBrixTBXSpinEdit *, 3> &fields, int seconds)
{
    // The rollback sets settingFields for the three writes and restores its earlier value on
    // return, so the change handlers stay quiet.
    const QScopedValueRollback guard(m_page.settingFields, true);
    SetTimeToEdit(seconds, fields[0], fields[1], fields[2]);
}

// Uses the unit labels' current texts from the page's arrays, so CreateTimeFields must already
// have made the labels numbered in the designs.
void TConditionEditor::NameTimeFields(const std::array<TTimeFieldDesign, 3> &designs, const QString &caption) const
{
    // Fields show their unit after them; a screen reader hears the condition and the unit.
    const QString condition = DeleteAmperstand(caption);
    for (const TTimeFieldDesign &design : designs) {
        const QString unit = DeleteAmperstand(m_page.labels[static_cast<std::size_t>(design.label - 1)]->text());
        m_page.fields[static_cast<std::size_t>(design.number - 1)]->setAccessibleName(condition + u' ' + unit);
    }
}

} // namespace corvane
