// The task list of the main window: adding, removing and clearing tasks, starting and stopping the list, and what
// the scheduler reads of it.

#include "ui/task_list.h"

#include "diagnostics/logwriter.h"
#include "engine/scheduler.h"
#include "localisation/message_table.h"
#include "ui/controls/list_view.h"
#include "ui/shutdown_manager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

const QString FormName = u"shutdown_manager"_s;

void LogRun(const QString &handler, const QString &parameters)
{
    CommonLogRunEvent(FormName + u'.' + handler, parameters);
}

} // namespace

QTreeWidgetItem *Tshutdown_manager::SelectedRow() const
{
    for (int i = 0; i < m_listView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_listView1->topLevelItem(i);
        if (row->isSelected())
            return row;
    }
    return nullptr;
}

TShutdownAction *Tshutdown_manager::RowAction(const QTreeWidgetItem *row) const
{
    const auto *task = row && row->type() == TTaskRow::RowType ? static_cast<const TTaskRow *>(row) : nullptr;
    return task ? task->Action() : nullptr;
}

void Tshutdown_manager::SelectRow(QTreeWidgetItem *row)
{
    const QScopedValueRollback guard(m_selectingRow, true);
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
    m_spTBXButton19->setEnabled(!m_shutdownStarted && SelectedRow() != nullptr);
}

int Tshutdown_manager::AddCondition(int actionKind)
{
    LogRun(u"AddCondition"_s, u"Action="_s + QString::number(actionKind));
    auto *row = new TTaskRow(std::make_unique<TShutdownAction>());
    row->setText(1, QString());
    m_listView1->addTopLevelItem(row);
    SelectRow(row);
    {
        const QSignalBlocker blocker(m_comboBox1);
        m_comboBox1->setCurrentIndex(actionKind >= 0 && actionKind < ActionCount ? actionKind : -1);
    }
    if (ConditionIndex() >= 0)
        m_tabControl2->setCurrentIndex(ConditionIndex());
    return m_listView1->indexOfTopLevelItem(row);
}

void Tshutdown_manager::BrixTntListView1Click()
{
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
    // After "Closure of a program" comes "Delay" again.
    SetConditionIndex((ConditionIndex() + 1) % ConditionCount);
    FillCondition();
    SetWindowHeight(m_heights.ListPageHeight);
}

void Tshutdown_manager::SpTBXButton19Click()
{
    for (int i = m_listView1->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = m_listView1->topLevelItem(i);
        if (!row->isSelected())
            continue;
        if (RowAction(row)) {
            static_cast<TTaskRow *>(row)->FreeAction();
        } else {
            CommonLogErrorEvent(u"shutdown_manager.SpTBXButton19Click"_s, u"Objects isn't exists"_s,
                                u"v="_s + QString::number(i) + u", Caption="_s + row->text(0), true,
                                static_cast<std::uint32_t>(errno));
        }
        {
            const QScopedValueRollback guard(m_selectingRow, true);
            delete m_listView1->takeTopLevelItem(i);
        }
        LogRun(u"SpTBXButton19Click"_s, u"delete condition="_s + QString::number(i));
    }
    const int rows = m_listView1->topLevelItemCount();
    if (rows == 0) {
        SpTBXButton1Click();
        return;
    }
    if (!SelectedRow()) {
        SelectRow(m_listView1->topLevelItem(0));
        FillForm();
    }
    if (rows == 1) {
        SetWindowHeight(m_heights.SingleConditionHeight);
        m_radioGroup1->hide();
    }
    UpdateRemoveButton();
}

void Tshutdown_manager::SpTBXButton1Click()
{
    LogRun(u"SpTBXButton1Click"_s, u"clear"_s);
    m_radioGroup1->hide();
    m_floatGroupBox->hide();
    {
        const QScopedValueRollback guard(m_selectingRow, true);
        // Each row frees its action, and the action its program list.
        m_listView1->clear();
    }
    SetActivePage(QuickPage);
    SetWindowHeight(m_heights.QuickPageHeight);
    UpdateRemoveButton();
}

void Tshutdown_manager::SpTBXButton14Click()
{
    if (!m_shutdownStarted) {
        LogRun(u"SpTBXButton14Click"_s, u"Start"_s);
        m_trayIcon1->SetVisible(true);
        HideToTray();
        EnableEditing(false);
        m_spTBXButton14->setText(Message(MessageRow::Stop));
        m_shutdownStarted = true;
        SaveSettings();
        m_scheduler->StartShutdown();
    } else {
        LogRun(u"SpTBXButton14Click"_s, u"Stop"_s);
        m_shutdownStarted = false;
        EnableEditing(true);
        m_spTBXButton14->setText(m_startCaption);
        m_scheduler->StopShutdown();
    }
}

int Tshutdown_manager::TaskCount() const
{
    return m_listView1->topLevelItemCount();
}

TShutdownAction *Tshutdown_manager::TaskAction(int row) const
{
    return RowAction(m_listView1->topLevelItem(row));
}

QString Tshutdown_manager::TaskCaption(int row) const
{
    const QTreeWidgetItem *item = m_listView1->topLevelItem(row);
    return item ? item->text(0) : QString();
}

void Tshutdown_manager::ClearTaskList()
{
    SpTBXButton1Click();
}

void Tshutdown_manager::StartStopCommand()
{
    SpTBXButton14Click();
}

} // namespace corvane
