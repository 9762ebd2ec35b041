#pragma once
// The main window opened on its condition page, with the helpers the page's and the task list's tests share.

#include "main_window_fixture.h"

#include "ui/controls/list_view.h"
#include "ui/controls/spin_edit.h"

#include <QList>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace corvane::test {

class ConditionPageTest : public MainWindowTest
{
protected:
    // The condition page with one "Shutdown" task, as "With parameters..." over "Shutdown" leaves it.
    Tshutdown_manager &OpenPage()
    {
        Tshutdown_manager &window = CreateWindow();
        PressPanelButton(TurnOff, false);
        return window;
    }

    void ChoosePreset(int index)
    {
        QListWidget *presets = Window().DelayListBox();
        const QRect row = presets->visualItemRect(presets->item(index));
        QTest::mouseClick(presets->viewport(), Qt::LeftButton, {}, row.center());
    }

    // Clicked on its indicator: a radio button answers only over its indicator and text.
    void ChooseCondition(int kind)
    {
        QRadioButton *item = Window().ConditionButton(kind);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->height() / 2, item->height() / 2));
    }

    QList<int> Fields(int hours, int minutes, int seconds)
    {
        return {Window().BrixTBXSpinEdit(hours)->value(), Window().BrixTBXSpinEdit(minutes)->value(),
                Window().BrixTBXSpinEdit(seconds)->value()};
    }

    void ClickRow(int row)
    {
        QTreeWidget *list = Window().BrixTntListView1();
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

} // namespace corvane::test
