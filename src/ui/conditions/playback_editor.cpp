// The editor of "Media playback stopped": how long no media player may have played.

#include "ui/conditions/condition_editor.h"
#include "ui/confirm_window.h"
#include "ui/controls/spin_edit.h"

#include <QLabel>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Keeps one duration, in seconds, in its own time fields. The task's Seconds and the stored
// setting both pass through Duration and SetDuration, so all three always agree on the unit.
class TPlaybackEditor final : public TConditionEditor
{
public:
    using TConditionEditor::TConditionEditor;

    QString SheetName() const override { return u"PlaybackSheet"_s; }

    void Create(QWidget *sheet) override
    {
        m_period = CreateOwnTimeFields(sheet, u"PlaybackPeriod"_s);
        // Starts from the default of the kind's first stored value, which stays until Load or
        // LoadSettings sets another.
        SetDuration(Kind().StoredValues().front().defaultValue);
    }

    int Duration() const override { return Seconds(m_period.fields); }
    void SetDuration(int seconds) override { SetSeconds(m_period.fields, seconds); }
    void Load(const TShutdownAction &action) override { SetDuration(action.Seconds); }

    QString Fill(TShutdownAction &action) const override
    {
        action.Seconds = Duration();
        // The summary text is built from the seconds just stored; for example, 5400 gives "1 hrs
        // 30 min" in the page's messages.
        return FormatDelayTime(action.Seconds, m_page.messages());
    }

    void LoadSettings(const TShutdownSettingValues &values) override
    {
        // Settings keep the duration under the kind's first stored value, the same one Create
        // takes its default from; StoreSettings writes that same slot.
        SetDuration(values.Stored(Kind().StoredValues().front()));
    }

    void StoreSettings(TShutdownSettingValues &values) const override
    {
        values.SetStored(Kind().StoredValues().front(), Duration());
    }

    void UpdateTexts(const QString &caption) override { NameTimeFields(m_period, caption); }

    // Every field of the period counts as one of the editor's controls.
    QList<QWidget *> Controls() const override { return {m_period.fields.begin(), m_period.fields.end()}; }

private:
    TOwnTimeFields m_period;
};

} // namespace

std::unique_ptr<TConditionEditor> CreatePlaybackEditor(const TConditionPageContext &page, const TConditionKind &kind)
{
    return std::make_unique<TPlaybackEditor>(page, kind);
}

} // namespace corvane
