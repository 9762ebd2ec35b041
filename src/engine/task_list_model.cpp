#include "engine/task_list_model.h"

namespace corvane {

TTaskListModel::TTaskListModel(QObject *parent) : QObject(parent) {}

TTaskListModel::~TTaskListModel() = default;

const TShutdownAction &TTaskListModel::Action(int row) const
{
    return *m_actions.at(static_cast<std::size_t>(row));
}

TShutdownAction &TTaskListModel::Action(int row)
{
    return *m_actions.at(static_cast<std::size_t>(row));
}

int TTaskListModel::Add(const TShutdownAction &action)
{
    m_actions.push_back(std::make_unique<TShutdownAction>(action));
    const int row = Count() - 1;
    Q_EMIT RowAdded(row);
    return row;
}

void TTaskListModel::Update(int row, const TShutdownAction &action)
{
    if (!ValidRow(row))
        return;
    *m_actions[static_cast<std::size_t>(row)] = action;
    Q_EMIT RowChanged(row);
}

void TTaskListModel::Remove(int row)
{
    if (!ValidRow(row))
        return;
    m_actions.erase(m_actions.begin() + row);
    Q_EMIT RowRemoved(row);
}

void TTaskListModel::Clear()
{
    m_actions.clear();
    m_askFirst = true;
    m_timeOfDayReference.reset();
    Q_EMIT Cleared();
}

void TTaskListModel::SetOrMode(bool orMode)
{
    if (m_orMode == orMode)
        return;
    m_orMode = orMode;
    Q_EMIT OrModeChanged(orMode);
}

void TTaskListModel::SetRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT RunningChanged(running);
}

} // namespace corvane
