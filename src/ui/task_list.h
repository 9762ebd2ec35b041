#pragma once

#include "engine/shutdown_action.h"

#include <QTreeWidgetItem>

#include <memory>

namespace corvane {

/// One row of the task list: the action's name, the condition text and the task's action, which the row owns.
class TTaskRow final : public QTreeWidgetItem
{
public:
    /// The item type that tells a task row from any other item.
    static constexpr int RowType = QTreeWidgetItem::UserType + 1;

    explicit TTaskRow(std::unique_ptr<TShutdownAction> action) : QTreeWidgetItem(RowType), m_action(std::move(action))
    {}
    TTaskRow(const TTaskRow &) = delete;
    TTaskRow &operator=(const TTaskRow &) = delete;
    ~TTaskRow() override = default;

    /// The task's action; null once it has been freed.
    TShutdownAction *Action() const { return m_action.get(); }
    /// Frees the action (and its program list) ahead of the row.
    void FreeAction() { m_action.reset(); }

private:
    std::unique_ptr<TShutdownAction> m_action;
};

} // namespace corvane
