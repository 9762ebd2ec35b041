#pragma once

#include "engine/condition_kind.h"
#include "engine/datetime.h"
#include "engine/shutdown_action.h"
#include "engine/shutdown_settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QLabel;
class QListWidget;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

class TBrixTBXSpinEdit;

namespace platform {
class ApplicationCatalog;
class ProcessLister;
} // namespace platform

/// What a condition editor works with on the main window's condition page.
struct TConditionPageContext
{
    /// The numbered spin fields (1 to 13) and labels (1 to 13) of the page, which an editor fills in as it creates
    /// its own.
    std::array<TBrixTBXSpinEdit *, 13> &fields;
    std::array<QLabel *, 13> &labels;
    /// Set while code, not the user, changes a field, so the change handlers stay quiet.
    bool &settingFields;
    /// The in-memory settings; an editor keeps its kind's stored values there.
    TShutdownSettingValues &settings;
    /// The current moment.
    std::function<TDateTime()> now;
    /// The running programs, for the program list.
    platform::ProcessLister &processes;
    /// The message rows of the current language (for the duration texts).
    std::function<QStringList()> messages;
    /// The installed programs, whose names and icons the program list shows; null shows executable names alone.
    platform::ApplicationCatalog *applications = nullptr;
};

/// The unit of a time field.
enum class TimeUnit
{
    Hours,
    Minutes,
    Seconds,
};

/// The design of one time field: its number, unit, the number of its unit label, and its range and initial value.
struct TTimeFieldDesign
{
    int number;
    TimeUnit unit;
    int label;
    int minimum;
    int maximum;
    int value;
};

/// The editor of one condition kind: the widgets of its sheet on the condition page, how a task of that kind is
/// loaded into them and written back, the text of its task row, and its stored values. Each kind's editor is one
/// class in ui/conditions, registered by its kind's word in condition_editor.cpp; its engine half is its
/// TConditionKind, which the registration hands it.
class TConditionEditor
{
public:
    TConditionEditor(TConditionPageContext page, const TConditionKind &kind) : m_page(page), m_kind(kind) {}
    TConditionEditor(const TConditionEditor &) = delete;
    TConditionEditor &operator=(const TConditionEditor &) = delete;
    virtual ~TConditionEditor() = default;

    /// The kind this editor edits.
    const TConditionKind &Kind() const { return m_kind; }
    /// The designed name of its sheet.
    virtual QString SheetName() const = 0;
    /// Creates the sheet's controls.
    virtual void Create(QWidget *sheet) = 0;
    /// Whether the preset list stands beside the sheet.
    virtual bool UsesPresets() const { return true; }
    /// The duration the fields hold in seconds, for the preset list; 0 for a kind without one.
    virtual int Duration() const { return 0; }
    /// Puts a duration into the fields; ignored by a kind without one.
    virtual void SetDuration(int seconds) { static_cast<void>(seconds); }
    /// A preset was chosen from the list: preset is its index, seconds its duration.
    virtual void ApplyPreset(int preset, int seconds)
    {
        SetDuration(seconds);
        static_cast<void>(preset);
    }
    /// The kind was chosen in the condition group (before the selected task is filled from the page).
    virtual void Chosen(bool fillingForm) { static_cast<void>(fillingForm); }
    /// The preset to select after the kind was chosen, or -1 to leave the list as it is.
    virtual int ChosenPreset() const { return -1; }
    /// The preset the list marks while this kind is shown, for a kind whose fields hold no duration to match it by;
    /// -1 marks the preset of the fields' duration.
    virtual int MarkedPreset() const { return -1; }
    /// Loads a task of this kind into the controls.
    virtual void Load(const TShutdownAction &action) = 0;
    /// Writes the controls into the task and answers the row's condition text after "caption: ".
    virtual QString Fill(TShutdownAction &action) const = 0;
    /// Fills the controls from the stored values.
    virtual void LoadSettings(const TShutdownSettingValues &values) = 0;
    /// Keeps the controls' values as the stored values.
    virtual void StoreSettings(TShutdownSettingValues &values) const = 0;
    /// Rebuilds texts and positions that follow a translation; caption is the kind's caption as shown.
    virtual void UpdateTexts(const QString &caption) = 0;
    /// The controls that are disabled while the list runs.
    virtual QList<QWidget *> Controls() const = 0;

protected:
    /// A sheet's own hours, minutes and seconds fields with their unit labels.
    struct TOwnTimeFields
    {
        std::array<TBrixTBXSpinEdit *, 3> fields{};
        std::array<QLabel *, 3> units{};
    };

    /// Creates time fields of the sheet's own, not numbered fields of the page: named prefix + "Hours", "Minutes" and
    /// "Seconds", their labels the same + "Label"; row offset moves them down by that many rows.
    TOwnTimeFields CreateOwnTimeFields(QWidget *sheet, const QString &prefix, int rowOffset = 0);
    /// Gives a sheet's own time fields their units' captions in the language in use, and names them for screen
    /// readers: the condition and the unit.
    void NameTimeFields(const TOwnTimeFields &fields, const QString &caption) const;
    /// Creates a whole-number field of the sheet's own at the first row with its label, whose text holds a run of
    /// three blanks where the field stands.
    std::pair<QLabel *, TBrixTBXSpinEdit *> CreateOwnThreshold(QWidget *sheet, const QString &name,
                                                               const QString &caption, int minimum, int maximum,
                                                               int value, int width);
    /// Puts a threshold field into its label's gap and names it as the label reads.
    static void PlaceThreshold(QLabel *label, TBrixTBXSpinEdit *field);

    /// Creates the time fields and their unit labels; row offset moves them down by that many rows.
    std::array<TBrixTBXSpinEdit *, 3> CreateTimeFields(QWidget *sheet, const std::array<TTimeFieldDesign, 3> &designs,
                                                       int rowOffset = 0);
    /// The seconds three time fields hold.
    static int Seconds(const std::array<TBrixTBXSpinEdit *, 3> &fields);
    /// Puts seconds into three time fields, quietly.
    void SetSeconds(const std::array<TBrixTBXSpinEdit *, 3> &fields, int seconds);
    /// Names the time fields for screen readers: the condition and the unit.
    void NameTimeFields(const std::array<TTimeFieldDesign, 3> &designs, const QString &caption) const;

    TConditionPageContext m_page;
    const TConditionKind &m_kind;
};

/// Makes the editor of a kind (each editor file defines one, registered by the kind's word).
using TConditionEditorFactory = std::unique_ptr<TConditionEditor> (*)(const TConditionPageContext &page,
                                                                      const TConditionKind &kind);

/// The editor registered for the kind with this word; null for a word no editor is registered for.
TConditionEditorFactory FindConditionEditor(QStringView word);

/// The editors of every condition kind, in the order of ConditionKinds.
std::vector<std::unique_ptr<TConditionEditor>> CreateConditionEditors(const TConditionPageContext &page);

} // namespace corvane
