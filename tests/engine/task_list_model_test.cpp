// The task list as a Qt item model: its rows, roles and the signals a view of it relies on.

#include "engine/task_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TShutdownAction ActionOf(int actionKind, int condition)
{
    TShutdownAction action;
    action.ActionKind = actionKind;
    action.Condition = condition;
    return action;
}

// Every change goes through the model's own notifications, checked by Qt's tester at each step, and the roles answer
// what the rows hold.
TEST(TaskListModelTest, RowsChangeThroughTheItemModelSignals)
{
    TTaskListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    EXPECT_EQ(model.Add(ActionOf(0, 0)), 0);
    EXPECT_EQ(model.Add(ActionOf(1, 2)), 1);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), TTaskListModel::ActionKindRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(1), TTaskListModel::ConditionRole).toInt(), 2);
    EXPECT_FALSE(model.data(model.index(2), TTaskListModel::ActionKindRole).isValid()) << "no row there";

    model.Update(0, ActionOf(4, 1));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(model.data(model.index(0), TTaskListModel::ActionKindRole).toInt(), 4);
    model.Update(5, ActionOf(4, 1));
    EXPECT_EQ(changed.count(), 1) << "a row outside the list changes nothing";

    model.Remove(0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(model.data(model.index(0), TTaskListModel::ActionKindRole).toInt(), 1) << "the next row moved up";
    model.Remove(3);
    EXPECT_EQ(removed.count(), 1);

    model.SetAskFirst(false);
    model.Clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.AskFirst()) << "a cleared list asks again";
}

// A row keeps its action's address while other rows come and go: the scheduler holds it during a run.
TEST(TaskListModelTest, AnActionKeepsItsAddressWhileItsRowExists)
{
    TTaskListModel model;
    model.Add(ActionOf(0, 0));
    model.Add(ActionOf(1, 1));
    const TShutdownAction *second = &model.Action(1);
    model.Add(ActionOf(2, 2));
    model.Remove(0);
    EXPECT_EQ(&model.Action(0), second);
}

} // namespace
} // namespace corvane
