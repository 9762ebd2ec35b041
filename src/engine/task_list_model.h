#pragma once

#include "engine/shutdown_action.h"

#include <QAbstractListModel>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

/// The task list: the scheduled actions in their order, the And/Or mode and whether the list runs. The windows,
/// the scheduler and every other reader work on this one list and learn of its changes through Qt's item model
/// signals (rows inserted, changed, removed, the model reset) and the two signals of the list's own state.
/// An action keeps its address while its row exists, so the scheduler may refer to it during a run.
class TTaskListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTaskListModel)

public:
    /// The roles of a row beyond the display role (the condition in the status's words).
    enum Role : int
    {
        /// The action kind (int).
        ActionKindRole = Qt::UserRole + 1,
        /// The condition kind (int).
        ConditionRole,
        /// Whether the condition is forced when hung (bool).
        ForceRole,
    };

    explicit TTaskListModel(QObject *parent = nullptr);
    ~TTaskListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// The number of rows.
    int Count() const { return static_cast<int>(m_actions.size()); }
    /// The action of a row; row must be below Count().
    const TShutdownAction &Action(int row) const;
    /// The action of a row, for the scheduler's run state; row must be below Count().
    TShutdownAction &Action(int row);
    /// Appends a row holding the action and answers its index.
    int Add(const TShutdownAction &action = {});
    /// Replaces the action of a row with new values (the editor's); a row outside the list is ignored.
    void Update(int row, const TShutdownAction &action);
    /// Removes a row with its action; a row outside the list is ignored.
    void Remove(int row);
    /// Removes every row.
    void Clear();

    /// True when the list fires at its first met action ("Or"), false when all must be met ("And").
    bool OrMode() const { return m_orMode; }
    void SetOrMode(bool orMode);
    /// Whether the list asks before it acts (when the setting ShowConfirmationWindow says so too). A list that was
    /// handed over without the confirmation says false; clearing the list makes it ask again.
    bool AskFirst() const { return m_askFirst; }
    void SetAskFirst(bool askFirst) { m_askFirst = askFirst; }
    /// For a list handed over from outside: the time of day (a TDateTime fraction) at which it was handed over, so
    /// that a time of day already passed then means tomorrow. Nothing for a list composed in the window, which
    /// follows the program's start. Clearing the list forgets it.
    std::optional<double> TimeOfDayReference() const { return m_timeOfDayReference; }
    void SetTimeOfDayReference(std::optional<double> timeOfDay) { m_timeOfDayReference = timeOfDay; }
    /// Whether the list has been started and not stopped since.
    bool Running() const { return m_running; }
    void SetRunning(bool running);

Q_SIGNALS:
    void OrModeChanged(bool orMode);
    void RunningChanged(bool running);

private:
    bool ValidRow(int row) const { return row >= 0 && row < Count(); }

    std::vector<std::unique_ptr<TShutdownAction>> m_actions;
    bool m_orMode = false;
    bool m_askFirst = true;
    std::optional<double> m_timeOfDayReference;
    bool m_running = false;
};

} // namespace corvane
