// The task list of the main window: a view of the engine's task list, with the commands that add, remove, clear,
// start and stop tasks.

#include "diagnostics/logwriter.h"
#include "diagnostics/user_notice.h"
#include "engine/condition_kind.h"
#include "engine/task_status.h"
#include "localisation/message_table.h"
#include "ui/controls/list_view.h"
#include "ui/main_window_parts.h"
#include "ui/confirmation_flow.h"
#include "ui/shutdown_manager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

// Wires the engine's task list and scheduler to this window. List changes are copied into
// m_listView1 one row at a time, the OR choice goes to m_logicalButtons, and the running state
// goes to ShowRunning. Each scheduler outcome goes to its own handler.
void Tshutdown_manager::ConnectEngine()
{
    TTaskListModel &tasks = Tasks();
    // The rows follow the list: one row a task, in the same order. Pages made later show the list as it is then.
    connect(&tasks, &TTaskListModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // Until the pages exist there is no view to update; ShowTaskList later adds a row for
        // every task the list holds then.
        if (!m_pagesBuilt)
            return;
        // Rows are inserted in ascending order so each lands at its final index: for first 2 and
        // last 4 they go in at 2, then 3, then 4.
        for (int index = first; index <= last; ++index)
            InsertTaskRow(index);
    });
    connect(&tasks, &TTaskListModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (!m_pagesBuilt)
            return;
        // m_selectingRow stays true while the rows are taken out and returns to its earlier value
        // when the lambda ends, the same guard SelectRow puts around its own selection changes.
        const QScopedValueRollback guard(m_selectingRow, true);
        // Runs from last to first so the rows still to go keep their indexes: for first 1 and last
        // 3 it takes row 3, then 2, then 1.
        for (int index = last; index >= first; --index)
            delete m_listView1->takeTopLevelItem(index);
    });
    connect(&tasks, &TTaskListModel::modelReset, this, [this] {
        if (!m_pagesBuilt)
            return;
        const QScopedValueRollback guard(m_selectingRow, true);
        // A reset drops every row at once; this handler adds none back.
        m_listView1->clear();
    });
    connect(&tasks, &TTaskListModel::OrModeChanged, this, [this](bool orMode) {
        if (!m_pagesBuilt)
            return;
        // Button id 1 stands for OR mode and id 0 for the other, the same mapping ShowTaskList
        // passes to SetLogicalConditionIndex.
        if (QAbstractButton *item = m_logicalButtons->button(orMode ? 1 : 0))
            item->setChecked(true);
    });
    connect(&tasks, &TTaskListModel::RunningChanged, this, &Tshutdown_manager::ShowRunning);

    Scheduler &scheduler = ShutdownScheduler();
    scheduler.SetQuestions(this);
    connect(&scheduler, &Scheduler::ActionPerformed, this, &Tshutdown_manager::ActionPerformed);
    connect(&scheduler, &Scheduler::ActionCancelled, this, &Tshutdown_manager::ActionCancelled);
    connect(&scheduler, &Scheduler::ActionPostponed, this, &Tshutdown_manager::ShowTrayIcon);
    connect(&scheduler, &Scheduler::ActionFailed, this, &Tshutdown_manager::ActionFailed);
    connect(&scheduler, &Scheduler::ActionBlocked, this, &Tshutdown_manager::ActionBlocked);
    // Whether the action was performed, cancelled or failed, or the list stopped, any
    // blocked-action question still open is closed.
    for (const auto over : {&Scheduler::ActionPerformed, &Scheduler::ActionCancelled})
        connect(&scheduler, over, this, &Tshutdown_manager::CloseBlockedQuestion);
    connect(&scheduler, &Scheduler::ActionFailed, this, &Tshutdown_manager::CloseBlockedQuestion);
    connect(&tasks, &TTaskListModel::RunningChanged, this, [this](bool running) {
        if (!running)
            CloseBlockedQuestion();
    });
}

void Tshutdown_manager::InsertTaskRow(int index)
{
    auto *row = new QTreeWidgetItem;
    // Column 1 starts empty, so a row whose condition has no button keeps a blank condition text.
    row->setText(1, QString());
    // Only rows added while AddCondition holds m_addingOwnRow skip this branch and stay blank
    // here.
    if (!m_addingOwnRow) {
        // A row handed in from outside (the command line) arrives filled: show what it holds.
        const TShutdownAction &action = Tasks().Action(index);
        // An action kind outside 0 to ActionCount leaves column 0 empty rather than asking for a
        // caption that does not exist.
        if (action.ActionKind >= 0 && action.ActionKind < ActionCount)
            row->setText(0, ActionCaption(action.ActionKind));
        if (const QRadioButton *button = ConditionButton(action.Condition))
            row->setText(1, button->text() + u": "_s + ConditionSummary(action));
    }
    m_listView1->insertTopLevelItem(index, row);
}

void Tshutdown_manager::ShowTaskList()
{
    TTaskListModel &tasks = Tasks();
    for (int index = 0; index < tasks.Count(); ++index)
        InsertTaskRow(index);
    SetLogicalConditionIndex(tasks.OrMode() ? 1 : 0);
    // ShowRunning is called only for a running list; a stopped list needs no change to the freshly
    // built pages.
    if (tasks.Running())
        ShowRunning(true);
}

void Tshutdown_manager::ShowRunning(bool running)
{
    // Pages made later show the list's state then.
    if (!m_pagesBuilt)
        return;
    EnableEditing(!running);
    // The start button also acts as the stop button: while the list runs it shows the Stop
    // message, otherwise the stored start caption.
    m_spTBXButton14->setText(running ? Message(MessageRow::Stop) : m_startCaption);
}

QTreeWidgetItem *Tshutdown_manager::SelectedRow() const
{
    if (!m_pagesBuilt)
        return nullptr;
    // Scans top to bottom and returns the first selected row; null when none is selected or the
    // pages are not built.
    for (int i = 0; i < m_listView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_listView1->topLevelItem(i);
        if (row->isSelected())
            return row;
    }
    return nullptr;
}

int Tshutdown_manager::SelectedIndex() const
{
    QTreeWidgetItem *row = SelectedRow();
    // Gives -1 when no row is selected.
    return row ? m_listView1->indexOfTopLevelItem(row) : -1;
}

void Tshutdown_manager::SelectRow(QTreeWidgetItem *row)
{
    const QScopedValueRollback guard(m_selectingRow, true);
    // Clearing first leaves at most one row selected; a null row simply clears the selection. The
    // remove button is updated in either case.
    m_listView1->clearSelection();
    if (row) {
        m_listView1->setCurrentItem(row);
        row->setSelected(true);
        SetComponentFocus(m_listView1);
    }
    UpdateRemoveButton();
}

void Tshutdown_manager::UpdateRemoveButton()
{
    // Remove is enabled only while the list is stopped and a row is selected.
    m_spTBXButton19->setEnabled(!ShutdownStarted() && SelectedRow() != nullptr);
}

int Tshutdown_manager::AddCondition(int actionKind)
{
    LogRun(u"AddCondition"_s, u"Action="_s + QString::number(actionKind));
    int index = 0;
    {
        // m_addingOwnRow is true only around Add(), so the row inserted for this task comes out
        // blank.
        const QScopedValueRollback adding(m_addingOwnRow, true);
        index = Tasks().Add();
    }
    // Add returns the new task's index, and that row becomes the only selected one.
    SelectRow(m_listView1->topLevelItem(index));
    {
        // The blocker keeps the combo box's own change signals from firing; a kind outside 0 to
        // ActionCount clears the choice with -1.
        const QSignalBlocker blocker(m_comboBox1);
        m_comboBox1->setCurrentIndex(actionKind >= 0 && actionKind < ActionCount ? actionKind : -1);
    }
    if (ConditionIndex() >= 0)
        m_tabControl2->setCurrentIndex(ConditionIndex());
    return index;
}

void Tshutdown_manager::BrixTntListView1Click()
{
    // A click that leaves no row selected falls back to the first row, so FillForm always has a
    // row to show when the list has any.
    if (!SelectedRow() && m_listView1->topLevelItemCount() > 0)
        SelectRow(m_listView1->topLevelItem(0));
    UpdateRemoveButton();
    FillForm();
}

void Tshutdown_manager::SpTBXItem3Click()
{
    LogRun(u"SpTBXItem3Click"_s, u"add new condition"_s);
    m_radioGroup1->show();
    AddCondition(m_comboBox1->currentIndex());
    // After the last of the designed kinds ("Closure of a program") comes the first again, as after the last of the
    // later ones; a kind this system cannot tell is passed over.
    const int count = static_cast<int>(m_editors.size());
    int next = ConditionIndex();
    do {
        // Steps to the next condition kind, wrapping modulo the editor count, and CondStop jumps
        // straight to CondDelay. Kinds whose button is disabled are skipped, and the loop ends at
        // the latest when it reaches CondDelay.
        next = next == CondStop ? CondDelay : (next + 1) % count;
    } while (next != CondDelay && !ConditionButton(next)->isEnabled());
    SetConditionIndex(next);
    FillCondition();
    // With a second row added, the window grows to the list page height.
    SetWindowHeight(m_heights.ListPageHeight);
}

void Tshutdown_manager::SpTBXButton19Click()
{
    // Runs backwards so removing row i does not shift the selected rows still to be visited below
    // it; Tasks().Remove(i) takes the view row away through the rowsRemoved handler.
    for (int i = m_listView1->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = m_listView1->topLevelItem(i);
        if (!row->isSelected())
            continue;
        if (i < Tasks().Count()) {
            Tasks().Remove(i);
        } else {
            // A row the list does not know carries no task: it is logged and goes all the same.
            CommonLogErrorEvent(FormName() + u".SpTBXButton19Click"_s, u"Objects isn't exists"_s,
                                u"v="_s + QString::number(i) + u", Caption="_s + row->text(0), true,
                                static_cast<std::uint32_t>(errno));
            const QScopedValueRollback guard(m_selectingRow, true);
            delete m_listView1->takeTopLevelItem(i);
        }
        LogRun(u"SpTBXButton19Click"_s, u"delete condition="_s + QString::number(i));
    }
    const int rows = m_listView1->topLevelItemCount();
    // Removing the last row clears everything and goes back to the quick-action page.
    if (rows == 0) {
        SpTBXButton1Click();
        return;
    }
    // The selected rows are gone, so the first remaining row is selected and the form refilled
    // from it.
    if (!SelectedRow()) {
        SelectRow(m_listView1->topLevelItem(0));
        FillForm();
    }
    // With a single row left, the window shrinks to the one-condition height and m_radioGroup1 is
    // hidden again until AddCondition shows it.
    if (rows == 1) {
        SetWindowHeight(m_heights.SingleConditionHeight);
        m_radioGroup1->hide();
    }
    UpdateRemoveButton();
}

void Tshutdown_manager::SpTBXButton1Click()
{
    LogRun(u"SpTBXButton1Click"_s, u"clear"_s);
    if (!m_pagesBuilt) {
        // Nothing shows the list yet: it is emptied, and pages made later start from the quick-action page.
        Tasks().Clear();
        SetWindowHeight(m_heights.QuickPageHeight);
        return;
    }
    m_radioGroup1->hide();
    m_quickPage->HidePanel();
    // Clearing emits modelReset, whose handler empties m_listView1 because the pages exist here.
    Tasks().Clear();
    SetActivePage(QuickPage);
    SetWindowHeight(m_heights.QuickPageHeight);
    UpdateRemoveButton();
}

void Tshutdown_manager::SpTBXButton14Click()
{
    if (!ShutdownStarted()) {
        // IncompleteRow gives the index of the first task that cannot start, or a negative value
        // when every task can.
        if (const int incomplete = m_context.engine.IncompleteRow(); incomplete >= 0) {
            // A list that would fire at once for want of a program or of a period is not started; the page says
            // why.
            const TConditionKind *kind = FindConditionKind(Tasks().Action(incomplete).Condition);
            // When the condition kind gives no text of its own, m_problemLabel is shown with the
            // text it already has, about a missing program. When the kind gives a text, that text
            // goes into m_kindProblemLabel instead.
            const QString own = kind ? kind->IncompleteText() : QString();
            LogRun(u"SpTBXButton14Click"_s,
                   (own.isEmpty() ? u"Not started: no program in task "_s : u"Not started: no period in task "_s) +
                       QString::number(incomplete));
            SelectRow(m_listView1->topLevelItem(incomplete));
            FillForm();
            QLabel *problem = own.isEmpty() ? m_problemLabel : m_kindProblemLabel;
            problem->setText(own.isEmpty() ? problem->text() : own);
            problem->show();
            problem->raise();
            return;
        }
        LogRun(u"SpTBXButton14Click"_s, u"Start"_s);
        ShowTrayIcon();
        HideToTray();
        // Editing is locked and the caption set before Start, so the window already shows the
        // running state when the engine starts.
        EnableEditing(false);
        m_spTBXButton14->setText(Message(MessageRow::Stop));
        SaveSettings();
        m_context.engine.Start();
    } else {
        LogRun(u"SpTBXButton14Click"_s, u"Stop"_s);
        // Stopping changes no controls here; the caption and editing return through RunningChanged
        // to ShowRunning(false).
        m_context.engine.Stop();
    }
}

int Tshutdown_manager::TaskCount() const
{
    return Tasks().Count();
}

const TShutdownAction *Tshutdown_manager::TaskAction(int row) const
{
    // Gives null for a row outside the list.
    return row >= 0 && row < Tasks().Count() ? &Tasks().Action(row) : nullptr;
}

QString Tshutdown_manager::TaskCaption(int row) const
{
    // Gives empty text when the pages are not built or no view row has that index.
    const QTreeWidgetItem *item = m_pagesBuilt ? m_listView1->topLevelItem(row) : nullptr;
    return item ? item->text(0) : QString();
}

bool Tshutdown_manager::ShutdownStarted() const
{
    return Tasks().Running();
}

void Tshutdown_manager::ClearTaskList()
{
    // Runs the same code as the Clear button, including its handling of unbuilt pages.
    SpTBXButton1Click();
}

void Tshutdown_manager::StartStopCommand()
{
    // Runs the same code as the Start/Stop button, so the incomplete-task check applies here too.
    SpTBXButton14Click();
}

} // namespace corvane
