// The condition page of the main window: its controls, the loading of a task into them and the writing of their
// values back into the selected task.

#include "ui/shutdown_manager.h"

#include "diagnostics/logwriter.h"
#include "engine/condition_sources.h"
#include "localisation/translator.h"
#include "support/brix_utils.h"
#include "ui/condition_group_layout.h"
#include "ui/conditions/condition_editor.h"
#include "ui/conditions/editor_layout.h"
#include "ui/conditions/program_closed_editor.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/main_window_parts.h"
#include "ui/controls/spin_edit.h"
#include "ui/shared_resources.h"
#include "ui/translation/widget_adapters.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

namespace {

const QString RadioGroupClass = u"TSpTBXRadioGroup"_s;

constexpr std::int32_t SecondsPerMinute = 60;

// The page's design, in client pixels.
constexpr int Margin = 7;
constexpr QRect ActionListGeometry{7, 8, 230, 24};
constexpr QRect ForceGeometry{250, 8, 224, 24};
constexpr QRect ConditionGroupGeometry{7, 40, 176, 180};
constexpr QRect PresetsGeometry{382, 40, 92, 180};
// The design's room between the widest text of the sheets ("When lower than ... %") and the preset list.
constexpr int PresetsGap = 3;
constexpr int ItemHeight = 24;
constexpr QSize PageButtonSize{150, 35};
constexpr int PageButtonsTop = 228;
constexpr int MoreButtonLeft = 165;
constexpr QRect LogicalGroupGeometry{7, 280, 310, 50};
constexpr int LogicalItemTop = 20;
constexpr QRect RemoveGeometry{324, 285, 150, 35};
// Over the lower edge of the program list: why "Start" did not start.
constexpr QRect ProblemGeometry{189, 184, 266, 34};
constexpr QRect TaskListGeometry{7, 338, 467, 102};
constexpr int ActionColumnWidth = 200;
// TBrixTntListView's column encoding: the image index -2 means shown.
constexpr int ShownColumn = -2;

void LogError(const QString &function, const QString &message, const QString &parameters)
{
    CommonLogErrorEvent(function, message, parameters, true, static_cast<std::uint32_t>(errno));
}

QPushButton *NewButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    QPushButton *button = main_window::NewButton(parent, name, caption);
    button->setGeometry(geometry);
    return button;
}

// A group box whose radio buttons are its items, translated as one radio group.
QGroupBox *NewRadioGroup(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    group->setProperty(TranslationClassProperty, RadioGroupClass);
    group->setGeometry(geometry);
    return group;
}

} // namespace

void Tshutdown_manager::CreateConditionPage(QWidget *page)
{
    m_comboBox1 = new QComboBox(page);
    m_comboBox1->setObjectName(u"SpTBXComboBox1"_s);
    m_comboBox1->setGeometry(ActionListGeometry);

    m_checkBox1 = new QCheckBox(u"Force if hung"_s, page);
    m_checkBox1->setObjectName(u"SpTBXCheckBox1"_s);
    m_checkBox1->setGeometry(ForceGeometry);

    m_conditionRadioGroup =
        NewRadioGroup(page, u"ConditionRadioGroup"_s, u" Under conditions "_s, ConditionGroupGeometry);
    m_conditionButtons = new QButtonGroup(this);
    // One item a kind, in the registry's order; PlaceConditionGroup places them.
    for (const TConditionKind *kind : ConditionKinds())
        m_conditionButtons->addButton(new QRadioButton(kind->Caption(), m_conditionRadioGroup), kind->Kind());
    m_conditionButtons->button(CondDelay)->setChecked(true);
    PlaceConditionGroup();

    m_tabControl2 = new QTabWidget(page);
    m_tabControl2->setObjectName(u"SpTBXTabControl2"_s);
    m_tabControl2->tabBar()->hide();
    // Neither the sheets' frame nor its hidden bar is a stop of the Tab chain: focus would go to the hidden bar and
    // stay there.
    SkipInTabChain(*m_tabControl2);
    m_tabControl2->setDocumentMode(true);
    m_tabControl2->setGeometry(editor_layout::SheetsGeometry);
    CreateConditionSheets();

    m_delayListBox = new QListWidget(page);
    m_delayListBox->setObjectName(u"DelayListBox"_s);
    m_delayListBox->setGeometry(PresetsGeometry);
    m_delayListBox->raise();

    m_spTBXButton1 =
        NewButton(page, u"SpTBXButton1"_s, u"Clear"_s, QRect(QPoint(Margin, PageButtonsTop), PageButtonSize));
    m_spTBXButton15 = NewButton(page, u"SpTBXButton15"_s, u"&More..."_s,
                                QRect(QPoint(MoreButtonLeft, PageButtonsTop), PageButtonSize));
    m_spTBXButton14 = NewButton(page, u"SpTBXButton14"_s, u"Start"_s,
                                QRect(QPoint(RemoveGeometry.x(), PageButtonsTop), PageButtonSize));

    m_radioGroup1 =
        NewRadioGroup(page, u"SpTBXRadioGroup1"_s, u" Logical condition for execution "_s, LogicalGroupGeometry);
    m_logicalButtons = new QButtonGroup(this);
    const int columnWidth = (LogicalGroupGeometry.width() - 2 * Margin) / 2;
    for (int index = 0; index < 2; ++index) {
        auto *item = new QRadioButton(index == 0 ? u"And"_s : u"Or"_s, m_radioGroup1);
        item->setGeometry(Margin + index * columnWidth, LogicalItemTop, columnWidth, ItemHeight);
        m_logicalButtons->addButton(item, index);
    }
    m_logicalButtons->button(0)->setChecked(true);
    m_radioGroup1->hide();

    m_spTBXButton19 = NewButton(page, u"SpTBXButton19"_s, u"&Remove"_s, RemoveGeometry);

    m_problemLabel = new QLabel(u"Tick at least one program to wait for, then press Start."_s, page);
    m_problemLabel->setObjectName(u"lblProblem"_s);
    m_problemLabel->setGeometry(ProblemGeometry);
    m_problemLabel->setStyleSheet(u"color: #a00000; background: #fff4f4; border: 1px solid #a00000; padding: 1px;"_s);
    m_problemLabel->setWordWrap(true);
    m_problemLabel->hide();
    // The same place for what a kind says of its own incomplete task, in the status's words.
    m_kindProblemLabel = new QLabel(page);
    m_kindProblemLabel->setObjectName(u"KindProblemLabel"_s);
    m_kindProblemLabel->setGeometry(ProblemGeometry);
    m_kindProblemLabel->setStyleSheet(m_problemLabel->styleSheet());
    m_kindProblemLabel->setWordWrap(true);
    m_kindProblemLabel->hide();

    m_listView1 = new TBrixTntListView(page);
    m_listView1->setObjectName(u"BrixTntListView1"_s);
    m_listView1->setGeometry(TaskListGeometry);
    m_listView1->setRootIsDecorated(false);
    m_listView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView1->SetAutoSizeCaption(u"Fit to window"_s);
    m_listView1->SetResetCaption(u"Restore defaults"_s);
    m_listView1->SetColumns({
        TDesignColumn{.Caption = u"Action"_s,
                      .Width = ActionColumnWidth,
                      .MaxWidth = ActionColumnWidth,
                      .ImageIndex = ShownColumn},
        TDesignColumn{.Caption = u"Condition"_s, .ImageIndex = ShownColumn, .AutoSize = true},
    });
}

void Tshutdown_manager::CreateConditionSheets()
{
    const TConditionPageContext page{.fields = m_spinEdits,
                                     .labels = m_labels,
                                     .settingFields = m_settingFields,
                                     .settings = m_context.settings.Values(),
                                     .now = [this] { return Now(m_context.engine.Services().clock); },
                                     .processes = m_context.engine.Services().processes,
                                     .messages = [this] { return m_context.data.BrixTrans1().ConstantList(); },
                                     .applications = m_context.applications};
    m_editors = CreateConditionEditors(page);
    for (const auto &editor : m_editors) {
        auto *sheet = new QWidget;
        sheet->setObjectName(editor->SheetName());
        m_tabControl2->addTab(sheet, editor->Kind().Caption());
        editor->Create(sheet);
    }
}

TConditionEditor *Tshutdown_manager::EditorOf(int kind) const
{
    for (const auto &editor : m_editors) {
        if (editor->Kind().Kind() == kind)
            return editor.get();
    }
    return nullptr;
}

TConditionEditor *Tshutdown_manager::ChosenEditor() const
{
    return EditorOf(ConditionIndex());
}

TProgramClosedEditor *Tshutdown_manager::ProgramEditor() const
{
    return dynamic_cast<TProgramClosedEditor *>(EditorOf(CondStop));
}

QListWidget *Tshutdown_manager::ProcessesListBox() const
{
    const TProgramClosedEditor *editor = ProgramEditor();
    return editor ? editor->ProcessesListBox() : nullptr;
}

void Tshutdown_manager::ConnectConditionPage()
{
    connect(m_conditionButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            ConditionRadioGroupClick();
    });
    connect(m_delayListBox, &QListWidget::itemClicked, this, [this] { DelayListBoxClick(); });
    // Moving through the presets with the keyboard chooses them as a click does.
    connect(m_delayListBox, &QListWidget::currentRowChanged, this, [this] {
        if (!m_settingFields && QGuiApplication::mouseButtons() == Qt::NoButton)
            DelayListBoxClick();
    });
    connect(m_comboBox1, &QComboBox::activated, this, &Tshutdown_manager::SpTBXComboBox1Select);
    connect(m_checkBox1, &QCheckBox::clicked, this, &Tshutdown_manager::SpTBXCheckBox1Click);
    // Every field writes into the task as soon as its value changes, so the task never lags behind what is shown.
    for (TBrixTBXSpinEdit *field : m_spinEdits) {
        connect(field, &QSpinBox::valueChanged, this, [this] {
            if (!m_settingFields)
                BrixTBXSpinEdit1Change();
        });
    }
    // So do the fields an editor keeps of its own, beside the page's numbered ones.
    for (const auto &editor : m_editors) {
        for (QWidget *control : editor->Controls()) {
            auto *field = qobject_cast<QSpinBox *>(control);
            if (!field || std::find(m_spinEdits.cbegin(), m_spinEdits.cend(), field) != m_spinEdits.cend())
                continue;
            connect(field, &QSpinBox::valueChanged, this, [this] {
                if (!m_settingFields)
                    BrixTBXSpinEdit1Change();
            });
        }
    }
    connect(ProcessesListBox(), &QListWidget::itemChanged, this, [this] {
        if (!m_settingFields)
            BrixTBXSpinEdit1Change();
    });
    connect(m_listView1, &QTreeWidget::itemClicked, this, [this] { BrixTntListView1Click(); });
    // A row reached with the keyboard is loaded as a clicked one, so the page never writes into a row it does not show.
    connect(m_listView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_selectingRow && QGuiApplication::mouseButtons() == Qt::NoButton)
            BrixTntListView1Click();
    });
    connect(m_spTBXButton19, &QPushButton::clicked, this, &Tshutdown_manager::SpTBXButton19Click);
    connect(m_spTBXButton1, &QPushButton::clicked, this, &Tshutdown_manager::SpTBXButton1Click);
    connect(m_spTBXButton14, &QPushButton::clicked, this, &Tshutdown_manager::SpTBXButton14Click);
    connect(m_logicalButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Tasks().SetOrMode(id == 1);
    });
}

TBrixTBXSpinEdit *Tshutdown_manager::BrixTBXSpinEdit(int number) const
{
    if (number < 1 || number > static_cast<int>(m_spinEdits.size()))
        return nullptr;
    return m_spinEdits[static_cast<std::size_t>(number - 1)];
}

QRadioButton *Tshutdown_manager::ConditionButton(int kind) const
{
    return m_conditionButtons ? qobject_cast<QRadioButton *>(m_conditionButtons->button(kind)) : nullptr;
}

int Tshutdown_manager::ConditionIndex() const
{
    return m_conditionButtons->checkedId();
}

void Tshutdown_manager::SetConditionIndex(int index)
{
    if (index == ConditionIndex())
        return;
    if (QAbstractButton *item = m_conditionButtons->button(index)) {
        item->setChecked(true);
        return;
    }
    // No kind chosen: the group lets go of its choice and the sheets go away.
    m_conditionButtons->setExclusive(false);
    if (QAbstractButton *checked = m_conditionButtons->checkedButton())
        checked->setChecked(false);
    m_conditionButtons->setExclusive(true);
    ConditionRadioGroupClick();
}

int Tshutdown_manager::LogicalConditionIndex() const
{
    return m_logicalButtons->checkedId();
}

void Tshutdown_manager::SetLogicalConditionIndex(int index)
{
    if (QAbstractButton *item = m_logicalButtons->button(index))
        item->setChecked(true);
}

void Tshutdown_manager::UpdateConditionAvailability()
{
    // A kind this system cannot tell (a battery where there is none) is shown but cannot be chosen, and says why in
    // the status's words; its sources are opened for the look and closed again.
    TConditionSources sources;
    for (const TConditionKind *kind : ConditionKinds()) {
        QAbstractButton *item = m_conditionButtons->button(kind->Kind());
        const QString unavailable = kind->Unavailable(sources);
        item->setEnabled(unavailable.isEmpty());
        item->setToolTip(unavailable);
        item->setAccessibleDescription(unavailable);
    }
}

void Tshutdown_manager::UpdateAccessibleNames()
{
    for (const auto &editor : m_editors)
        editor->UpdateTexts(ConditionButton(editor->Kind().Kind())->text());
    const QString actionHeader = m_listView1->headerItem() ? m_listView1->headerItem()->text(0) : QString();
    m_comboBox1->setAccessibleName(actionHeader);
    // The presets belong to the condition shown beside them; the task list holds the conditions (its page's name).
    const QAbstractButton *condition = ConditionButton(ConditionIndex());
    m_delayListBox->setAccessibleName(
        DeleteAmperstand(condition ? condition->text() : m_conditionRadioGroup->title()).trimmed());
    m_listView1->setAccessibleName(DeleteAmperstand(m_tabControl1->tabText(1)).trimmed());
    m_conditionRadioGroup->setAccessibleName(m_conditionRadioGroup->title().trimmed());
    m_radioGroup1->setAccessibleName(m_radioGroup1->title().trimmed());
}

void Tshutdown_manager::KeepTabInView(int pageHeight)
{
    // The task list, "Re&move" and the "And"/"Or" group lie below the single task's height; the window grows to show
    // them once the list holds more than one task.
    for (QWidget *control : std::initializer_list<QWidget *>{m_spTBXButton19, m_listView1}) {
        const bool inView = control->geometry().bottom() < pageHeight;
        control->setFocusPolicy(inView ? Qt::StrongFocus : Qt::NoFocus);
    }
    for (QAbstractButton *item : m_logicalButtons->buttons())
        item->setFocusPolicy(m_radioGroup1->geometry().bottom() < pageHeight ? Qt::StrongFocus : Qt::NoFocus);
}

int Tshutdown_manager::PlaceConditionGroup()
{
    // Every item is as wide as the widest caption of the language in use needs, and as tall as a line of its text:
    // closer than that, captions would touch.
    const QList<QAbstractButton *> items = m_conditionButtons->buttons();
    QSize item;
    for (const QAbstractButton *button : items)
        item = item.expandedTo(QSize(button->sizeHint().width(), button->fontMetrics().height()));
    const TConditionGroupLayout layout = LayoutConditionGroup(
        static_cast<int>(items.size()), item,
        TConditionGroupDesign{.size = ConditionGroupGeometry.size(), .margin = Margin, .itemHeight = ItemHeight});
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGeometry(layout.items[static_cast<std::size_t>(i)]);
    m_conditionRadioGroup->setGeometry(QRect(ConditionGroupGeometry.topLeft(), layout.groupSize));
    return layout.groupSize.width() - ConditionGroupGeometry.width();
}

void Tshutdown_manager::FitToTexts()
{
    // The condition group may grow to the right by whole columns; what stands to its right moves with it.
    const int groupGrowth = PlaceConditionGroup();

    // The preset list's width: its widest entry as its items are drawn, its frame, and its scroll bar when the entries
    // are more than it shows.
    QStyleOptionViewItem option;
    option.initFrom(m_delayListBox->viewport());
    option.font = m_delayListBox->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    int widest = 0;
    int rowsHeight = 0;
    for (int row = 0; row < m_delayListBox->count(); ++row) {
        const QSize entry = m_delayListBox->itemDelegate()->sizeHint(option, m_delayListBox->model()->index(row, 0));
        widest = std::max(widest, entry.width());
        rowsHeight += entry.height();
    }
    const int frame = 2 * m_delayListBox->frameWidth();
    const int scrollBar = rowsHeight > PresetsGeometry.height() - frame
                              ? m_delayListBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                     m_delayListBox->verticalScrollBar())
                              : 0;
    const int presetsWidth = std::max(PresetsGeometry.width(), widest + frame + scrollBar);

    // The sheets beside the list hold texts whose width follows the language (a threshold's label runs on after its
    // field): the list stands clear of the widest of them.
    int sheetsRight = 0;
    for (std::size_t i = 0; i < m_editors.size(); ++i) {
        const QWidget *sheet = m_tabControl2->widget(static_cast<int>(i));
        if (!sheet || !m_editors[i]->UsesPresets())
            continue;
        for (const QWidget *control : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control->isHidden())
                continue;
            const int width = qobject_cast<const QLabel *>(control) ? control->sizeHint().width() : control->width();
            sheetsRight = std::max(sheetsRight, control->x() + width);
        }
    }
    sheetsRight += editor_layout::SheetsGeometry.x() + groupGrowth;

    // The list keeps its designed right edge while there is room to its left; otherwise the window grows.
    const int designedRight = PresetsGeometry.x() + PresetsGeometry.width() + groupGrowth;
    const int presetsLeft = std::max(sheetsRight + PresetsGap, designedRight - presetsWidth);
    m_clientWidth = std::max(ClientWidth, presetsLeft + presetsWidth + Margin);
    const int grow = m_clientWidth - ClientWidth;
    m_delayListBox->setGeometry(presetsLeft, PresetsGeometry.y(), presetsWidth, PresetsGeometry.height());
    m_checkBox1->setGeometry(ForceGeometry.adjusted(0, 0, grow, 0));
    m_tabControl2->setGeometry(editor_layout::SheetsGeometry.adjusted(groupGrowth, 0, grow, 0));
    m_spTBXButton14->move(RemoveGeometry.x() + grow, PageButtonsTop);
    m_spTBXButton19->move(RemoveGeometry.topLeft() + QPoint(grow, 0));
    m_listView1->setGeometry(TaskListGeometry.adjusted(0, 0, grow, 0));
    m_quickPage->Place(m_clientWidth);
    ApplyWindowHeight();
}

void Tshutdown_manager::FillCondition()
{
    if (m_fillingForm || !m_formReady)
        return;
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    const int index = m_listView1->indexOfTopLevelItem(row);
    if (index >= Tasks().Count()) {
        LogError(u"FillCondition"_s, u"Objects isn't exists"_s, u"Caption="_s + row->text(0));
        return;
    }
    TShutdownAction action = Tasks().Action(index);
    m_problemLabel->hide();
    m_kindProblemLabel->hide();
    const int actionIndex = m_comboBox1->currentIndex();
    const int kind = ConditionIndex();
    action.ActionKind = actionIndex;
    action.Condition = kind;
    action.Force = m_checkBox1->isChecked();

    if (actionIndex >= 0 && actionIndex < ActionCount)
        row->setText(0, ActionCaption(actionIndex));
    else
        LogError(u"FillCondition"_s, u"Invalid action"_s,
                 u"SpTBXComboBox1.ItemIndex="_s + QString::number(actionIndex));

    QString text;
    if (const TConditionEditor *editor = EditorOf(kind))
        text = ConditionButton(kind)->text() + u": "_s + editor->Fill(action);
    else
        LogError(u"FillCondition"_s, u"Invalid condition"_s,
                 u"ConditionRadioGroup.ItemIndex="_s + QString::number(kind));
    Tasks().Update(index, action);
    row->setText(1, text);
    LogRun(u"FillCondition"_s, u"Caption="_s + row->text(0) + u", Condition="_s + text);
    SyncDelayList();
}

void Tshutdown_manager::SyncDelayList()
{
    const TConditionEditor *editor = ChosenEditor();
    const int duration = editor ? editor->Duration() : 0;
    int preset = editor ? editor->MarkedPreset() : -1;
    if (preset >= static_cast<int>(DelayPresets.size()))
        preset = -1;
    for (std::size_t i = 0; preset < 0 && i < DelayPresets.size(); ++i) {
        if (DelayPresets[i] * SecondsPerMinute == duration) {
            preset = static_cast<int>(i);
            break;
        }
    }
    const QScopedValueRollback guard(m_settingFields, true);
    m_delayListBox->setCurrentRow(preset);
    if (preset < 0)
        m_delayListBox->clearSelection();
}

void Tshutdown_manager::FillForm()
{
    LogRun(u"FillForm"_s, u"begin"_s);
    const int index = SelectedIndex();
    if (index < 0 || index >= Tasks().Count())
        return;
    const TShutdownAction action = Tasks().Action(index);
    const QScopedValueRollback filling(m_fillingForm, true);
    {
        const QSignalBlocker blocker(m_comboBox1);
        m_comboBox1->setCurrentIndex(action.ActionKind >= 0 && action.ActionKind < ActionCount ? action.ActionKind
                                                                                               : -1);
    }
    m_checkBox1->setChecked(action.Force);
    TConditionEditor *editor = EditorOf(action.Condition);
    if (editor)
        editor->Load(action);
    else
        LogError(u"FillForm"_s, u"Invalid condition"_s, u"Item.Condition="_s + QString::number(action.Condition));
    SetConditionIndex(editor ? action.Condition : -1);
    SyncDelayList();
}

void Tshutdown_manager::ConditionRadioGroupClick()
{
    const int kind = ConditionIndex();
    LogRun(u"ConditionRadioGroupClick"_s, u"change condition to: "_s + QString::number(kind));
    if (kind >= 0)
        m_context.settings.Values().LastCondition = kind;
    m_tabControl2->setVisible(kind >= 0);
    if (kind >= 0)
        m_tabControl2->setCurrentIndex(kind);
    TConditionEditor *editor = EditorOf(kind);
    m_delayListBox->setVisible(editor && editor->UsesPresets());
    UpdateAccessibleNames();
    if (editor)
        editor->Chosen(m_fillingForm);
    FillCondition();
    if (const int preset = editor ? editor->ChosenPreset() : -1; preset >= 0) {
        const QScopedValueRollback guard(m_settingFields, true);
        m_delayListBox->setCurrentRow(preset);
    }
    DelayListBoxClick();
}

void Tshutdown_manager::DelayListBoxClick()
{
    const int preset = m_delayListBox->currentRow();
    if (m_fillingForm || preset < 0 || preset >= static_cast<int>(DelayPresets.size()) ||
        !m_delayListBox->item(preset)->isSelected())
        return;
    const int seconds = DelayPresets[static_cast<std::size_t>(preset)] * SecondsPerMinute;
    LogRun(u"DelayListBoxClick"_s, u"Index="_s + QString::number(preset));
    const int kind = ConditionIndex();
    if (TConditionEditor *editor = EditorOf(kind))
        editor->ApplyPreset(preset, seconds);
    else
        LogError(u"DelayListBoxClick"_s, u"Invalid condition"_s,
                 u"ConditionRadioGroup.ItemIndex="_s + QString::number(kind));
    BrixTBXSpinEdit1Change();
}

void Tshutdown_manager::BrixTBXSpinEdit1Change()
{
    if (m_comboBox1->currentIndex() >= 0)
        FillCondition();
}

void Tshutdown_manager::SpTBXCheckBox1Click()
{
    FillCondition();
}

void Tshutdown_manager::SpTBXComboBox1Select(int index)
{
    LogRun(u"SpTBXComboBox1Change"_s, u"change to: "_s + QString::number(index));
    if (!ActionAvailable(index)) {
        const QSignalBlocker blocker(m_comboBox1);
        m_comboBox1->setCurrentIndex(m_lastActionIndex);
        return;
    }
    FillCondition();
    ApplyLogicalRule();
    m_lastActionIndex = index;
}

bool Tshutdown_manager::ActionAvailable(int kind) const
{
    PowerOperations &power = m_context.engine.Services().power;
    return (kind != Standby || power.SuspendAllowed()) && (kind != Hibernate || power.HibernateAllowed());
}

void Tshutdown_manager::UpdateActionAvailability()
{
    // Unavailable actions stay listed but cannot be chosen, so the arrow keys pass over them as the mouse does.
    auto *model = qobject_cast<QStandardItemModel *>(m_comboBox1->model());
    if (!model)
        return;
    // What the system answered when the window was set up, as the action buttons show it: asking logind again here
    // would wait on it at every change of language.
    for (int kind = 0; kind < model->rowCount(); ++kind) {
        const QPushButton *button = kind < ActionCount ? ActionButton(kind) : nullptr;
        if (QStandardItem *item = model->item(kind))
            item->setEnabled(!button || button->isEnabled());
    }
}

void Tshutdown_manager::ApplyLogicalRule()
{
    // Tasks with one and the same action may be combined with "And"; different actions always run with "Or".
    const int rows = m_listView1->topLevelItemCount();
    if (rows <= 1)
        return;
    const QString first = m_listView1->topLevelItem(0)->text(0);
    bool same = true;
    for (int i = 1; i < rows; ++i)
        same = same && m_listView1->topLevelItem(i)->text(0) == first;
    m_radioGroup1->setEnabled(same);
    if (!same)
        SetLogicalConditionIndex(1);
}

void Tshutdown_manager::FillProcessesList()
{
    ProgramEditor()->FillProcessesList();
}

void Tshutdown_manager::EnableEditing(bool enabled)
{
    for (QWidget *control :
         std::initializer_list<QWidget *>{m_comboBox1, m_checkBox1, m_conditionRadioGroup, m_spTBXButton1,
                                          m_spTBXButton15, m_spTBXButton19, m_radioGroup1, m_listView1, m_delayListBox})
        control->setEnabled(enabled);
    for (const auto &editor : m_editors) {
        for (QWidget *control : editor->Controls())
            control->setEnabled(enabled);
    }
    if (enabled) {
        // Enabled again, the group still follows its rule: tasks with different actions keep "Or".
        ApplyLogicalRule();
        UpdateRemoveButton();
    }
}

void Tshutdown_manager::StoreEditorSettings()
{
    // Pages never made hold nothing but the in-memory values.
    if (!m_pagesBuilt)
        return;
    TShutdownSettingValues &values = m_context.settings.Values();
    values.LastCondition = ConditionIndex();
    for (const auto &editor : m_editors)
        editor->StoreSettings(values);
    values.LastForce = m_checkBox1->isChecked();
}

} // namespace corvane
