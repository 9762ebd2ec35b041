// The condition page of the main window: its controls, the loading of a task into them and the writing of their
// values back into the selected task.

#include "ui/shutdown_manager.h"

#include "diagnostics/locale_format.h"
#include "diagnostics/logwriter.h"
#include "engine/scheduler.h"
#include "localisation/brix_trans.h"
#include "platform/processes.h"
#include "support/brix_utils.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/controls/spin_edit.h"
#include "ui/data_module.h"
#include "ui/translation/widget_adapters.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

const QString FormName = u"shutdown_manager"_s;
const QString RadioGroupClass = u"TSpTBXRadioGroup"_s;

constexpr std::int32_t SecondsPerMinute = 60;
constexpr std::int64_t MillisecondsPerDay = 86'400'000;
// How many characters the user may type into a time or threshold field.
constexpr int FieldMaxLength = 2;
// The longest executable name the program list takes (the system's path limit).
constexpr qsizetype MaxProgramNameLength = 260;
constexpr int ProgramItemHeight = 20;

// The page's design, in client pixels.
constexpr int Margin = 7;
constexpr QRect ActionListGeometry{7, 8, 230, 24};
constexpr QRect ForceGeometry{250, 8, 224, 24};
constexpr QRect ConditionGroupGeometry{7, 40, 176, 180};
constexpr int ConditionItemTop = 24;
constexpr int ConditionItemPitch = 30;
constexpr QRect SheetsGeometry{187, 40, 287, 180};
constexpr QRect PresetsGeometry{382, 40, 92, 180};
constexpr int FieldLeft = 6;
constexpr int FieldTop = 12;
constexpr int FieldPitch = 34;
constexpr QSize FieldSize{52, 24};
constexpr int UnitGap = 4;
constexpr QSize UnitSize{70, 24};
constexpr QSize ThresholdSize{46, 24};
constexpr QSize PageButtonSize{150, 35};
constexpr int PageButtonsTop = 228;
constexpr int MoreButtonLeft = 165;
constexpr QRect LogicalGroupGeometry{7, 280, 310, 50};
constexpr int LogicalItemTop = 20;
constexpr QRect RemoveGeometry{324, 285, 150, 35};
constexpr QRect TaskListGeometry{7, 338, 467, 102};
constexpr int ActionColumnWidth = 200;
// TBrixTntListView's column encoding: the image index -2 means shown.
constexpr int ShownColumn = -2;

enum class Unit
{
    Hours,
    Minutes,
    Seconds,
};

struct FieldDesign
{
    int number;
    int kind;
    Unit unit;
    int label;
    int minimum;
    int maximum;
    int value;
};

// The time fields of the four timed sheets, each followed by its unit label ("hrs", "min", "sec"). The CPU sheet's
// fields stand one row lower, below its threshold.
constexpr std::array<FieldDesign, 12> TimeFields{{
    {1, CondDelay, Unit::Hours, 3, -1, 24, 2},
    {2, CondDelay, Unit::Minutes, 4, -1, 60, 59},
    {3, CondDelay, Unit::Seconds, 5, -1, 60, 59},
    {8, CondExsact, Unit::Hours, 6, -1, 23, 2},
    {9, CondExsact, Unit::Minutes, 7, -1, 60, 59},
    {10, CondExsact, Unit::Seconds, 2, -1, 60, 59},
    {11, CondIdle, Unit::Hours, 9, 0, 24, 2},
    {12, CondIdle, Unit::Minutes, 10, 0, 59, 59},
    {13, CondIdle, Unit::Seconds, 11, 0, 59, 59},
    {4, CondCpu, Unit::Hours, 12, 0, 24, 24},
    {5, CondCpu, Unit::Minutes, 13, 0, 59, 59},
    {6, CondCpu, Unit::Seconds, 1, 0, 59, 59},
}};
constexpr int ThresholdField = 7;
constexpr int ThresholdLabel = 8;
constexpr int ThresholdMinimum = 0;
constexpr int ThresholdMaximum = 101;
constexpr int ThresholdValue = 27;

// The sheet of each condition kind.
constexpr std::array<const char16_t *, Tshutdown_manager::ConditionCount> SheetNames{
    u"SpTBXTabSheet5", u"SpTBXTabSheet6", u"SpTBXTabSheet7", u"SpTBXTabSheet4", u"SpTBXTabSheet3"};
constexpr std::array<const char16_t *, Tshutdown_manager::ConditionCount> ConditionCaptions{
    u"Delay", u"Specific time", u"Idle time", u"CPU usage", u"Closure of a program"};

// The fields of each timed kind: hours, minutes, seconds.
constexpr std::array<int, 3> DelayFields{1, 2, 3};
constexpr std::array<int, 3> ExsactFields{8, 9, 10};
constexpr std::array<int, 3> IdleFields{11, 12, 13};
constexpr std::array<int, 3> CpuFields{4, 5, 6};

QString UnitCaption(Unit unit)
{
    switch (unit) {
    case Unit::Hours:
        return u"hrs"_s;
    case Unit::Minutes:
        return u"min"_s;
    case Unit::Seconds:
        break;
    }
    return u"sec"_s;
}

void LogRun(const QString &handler, const QString &parameters = QString())
{
    CommonLogRunEvent(FormName + u'.' + handler, parameters);
}

void LogError(const QString &function, const QString &message, const QString &parameters)
{
    CommonLogErrorEvent(function, message, parameters, true, static_cast<std::uint32_t>(errno));
}

// The time of day a TDateTime's fraction stands for.
QTime TimeOfDay(TDateTime value)
{
    const double fraction = std::isfinite(value) ? std::fmod(std::fabs(value), 1.0) : 0.0;
    const auto ms = std::llround(fraction * static_cast<double>(MillisecondsPerDay)) % MillisecondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QPushButton *NewButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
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

// Case-insensitive order of program names, as a sorted list box keeps them.
bool ProgramNameLess(const QString &a, const QString &b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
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
    for (int kind = 0; kind < ConditionCount; ++kind) {
        auto *item = new QRadioButton(QString::fromUtf16(ConditionCaptions[static_cast<std::size_t>(kind)]),
                                      m_conditionRadioGroup);
        item->setGeometry(Margin + 2, ConditionItemTop + kind * ConditionItemPitch,
                          ConditionGroupGeometry.width() - 2 * Margin - 2, FieldSize.height());
        m_conditionButtons->addButton(item, kind);
    }
    m_conditionButtons->button(CondDelay)->setChecked(true);

    m_tabControl2 = new QTabWidget(page);
    m_tabControl2->setObjectName(u"SpTBXTabControl2"_s);
    m_tabControl2->tabBar()->hide();
    m_tabControl2->setDocumentMode(true);
    m_tabControl2->setGeometry(SheetsGeometry);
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
        item->setGeometry(Margin + index * columnWidth, LogicalItemTop, columnWidth, FieldSize.height());
        m_logicalButtons->addButton(item, index);
    }
    m_logicalButtons->button(0)->setChecked(true);
    m_radioGroup1->hide();

    m_spTBXButton19 = NewButton(page, u"SpTBXButton19"_s, u"Re&move"_s, RemoveGeometry);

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
    std::array<QWidget *, ConditionCount> sheets{};
    for (int kind = 0; kind < ConditionCount; ++kind) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QString::fromUtf16(SheetNames[static_cast<std::size_t>(kind)]));
        m_tabControl2->addTab(sheet, QString::fromUtf16(ConditionCaptions[static_cast<std::size_t>(kind)]));
        sheets[static_cast<std::size_t>(kind)] = sheet;
    }
    const auto newField = [this](QWidget *sheet, int number, int minimum, int maximum, int value) {
        auto *field = new TBrixTBXSpinEdit(sheet);
        field->setObjectName(u"BrixTBXSpinEdit"_s + QString::number(number));
        field->setRange(minimum, maximum);
        field->setValue(value);
        field->SetMaxLength(FieldMaxLength);
        m_spinEdits[static_cast<std::size_t>(number - 1)] = field;
        return field;
    };
    for (const FieldDesign &design : TimeFields) {
        QWidget *sheet = sheets[static_cast<std::size_t>(design.kind)];
        const int row = static_cast<int>(design.unit) + (design.kind == CondCpu ? 1 : 0);
        TBrixTBXSpinEdit *field = newField(sheet, design.number, design.minimum, design.maximum, design.value);
        field->setGeometry(QRect(QPoint(FieldLeft, FieldTop + row * FieldPitch), FieldSize));
        auto *label = new QLabel(UnitCaption(design.unit), sheet);
        label->setObjectName(u"SpTBXLabel"_s + QString::number(design.label));
        label->setGeometry(
            QRect(QPoint(FieldLeft + FieldSize.width() + UnitGap, FieldTop + row * FieldPitch), UnitSize));
        label->setBuddy(field);
        m_labels[static_cast<std::size_t>(design.label - 1)] = label;
    }

    QWidget *cpuSheet = sheets[CondCpu];
    m_spTBXLabel8 = new QLabel(u"When lower than                   %"_s, cpuSheet);
    m_spTBXLabel8->setObjectName(u"SpTBXLabel"_s + QString::number(ThresholdLabel));
    m_spTBXLabel8->move(FieldLeft, FieldTop);
    m_spTBXLabel8->setMinimumHeight(ThresholdSize.height());
    m_labels[ThresholdLabel - 1] = m_spTBXLabel8;
    TBrixTBXSpinEdit *threshold =
        newField(cpuSheet, ThresholdField, ThresholdMinimum, ThresholdMaximum, ThresholdValue);
    threshold->setGeometry(QRect(QPoint(FieldLeft, FieldTop), ThresholdSize));
    m_spTBXLabel8->setBuddy(threshold);

    m_processesListBox = new QListWidget(sheets[CondStop]);
    m_processesListBox->setObjectName(u"ProcessesListBox"_s);
    m_processesListBox->setGeometry(0, 0, SheetsGeometry.width(), SheetsGeometry.height());
    m_processesListBox->setUniformItemSizes(true);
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
    connect(m_processesListBox, &QListWidget::itemChanged, this, [this] {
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
}

TBrixTBXSpinEdit *Tshutdown_manager::BrixTBXSpinEdit(int number) const
{
    if (number < 1 || number > static_cast<int>(m_spinEdits.size()))
        return nullptr;
    return m_spinEdits[static_cast<std::size_t>(number - 1)];
}

QRadioButton *Tshutdown_manager::ConditionButton(int kind) const
{
    return qobject_cast<QRadioButton *>(m_conditionButtons->button(kind));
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

void Tshutdown_manager::PlaceThresholdField()
{
    // The field sits in the gap of its label: after the label's text up to the first character of its first run
    // of three blanks.
    const QString caption = DeleteAmperstand(m_spTBXLabel8->text());
    const qsizetype gap = caption.indexOf(u"   "_s);
    const QString head = gap >= 0 ? caption.left(gap + 1) : QString();
    m_spTBXLabel8->adjustSize();
    TBrixTBXSpinEdit *threshold = BrixTBXSpinEdit(ThresholdField);
    threshold->move(m_spTBXLabel8->x() + m_spTBXLabel8->fontMetrics().horizontalAdvance(head), threshold->y());
    threshold->raise();
}

void Tshutdown_manager::UpdateAccessibleNames()
{
    // Fields show their unit after them; a screen reader hears the condition and the unit.
    for (const FieldDesign &design : TimeFields) {
        const QString condition = DeleteAmperstand(ConditionButton(design.kind)->text());
        const QString unit = DeleteAmperstand(m_labels[static_cast<std::size_t>(design.label - 1)]->text());
        BrixTBXSpinEdit(design.number)->setAccessibleName(condition + u' ' + unit);
    }
    BrixTBXSpinEdit(ThresholdField)->setAccessibleName(DeleteAmperstand(m_spTBXLabel8->text()).simplified());
    m_processesListBox->setAccessibleName(DeleteAmperstand(ConditionButton(CondStop)->text()));
    const QString actionHeader = m_listView1->headerItem() ? m_listView1->headerItem()->text(0) : QString();
    m_comboBox1->setAccessibleName(actionHeader);
    m_delayListBox->setAccessibleName(DeleteAmperstand(m_conditionRadioGroup->title()).trimmed());
    m_listView1->setAccessibleName(DeleteAmperstand(m_radioGroup1->title()).trimmed());
    m_conditionRadioGroup->setAccessibleName(m_conditionRadioGroup->title().trimmed());
    m_radioGroup1->setAccessibleName(m_radioGroup1->title().trimmed());
}

int Tshutdown_manager::DurationOfKind(int kind) const
{
    const auto duration = [this](const std::array<int, 3> &fields) {
        return GetTimeFromEdit(BrixTBXSpinEdit(fields[0]), BrixTBXSpinEdit(fields[1]), BrixTBXSpinEdit(fields[2]));
    };
    switch (kind) {
    case CondDelay:
        return duration(DelayFields);
    case CondIdle:
        return duration(IdleFields);
    case CondCpu:
        return duration(CpuFields);
    default:
        return 0;
    }
}

void Tshutdown_manager::SetDurationFields(int kind, int seconds)
{
    const std::array<int, 3> *fields = kind == CondDelay  ? &DelayFields
                                       : kind == CondIdle ? &IdleFields
                                       : kind == CondCpu  ? &CpuFields
                                                          : nullptr;
    if (!fields)
        return;
    const QScopedValueRollback guard(m_settingFields, true);
    SetTimeToEdit(seconds, BrixTBXSpinEdit((*fields)[0]), BrixTBXSpinEdit((*fields)[1]), BrixTBXSpinEdit((*fields)[2]));
}

void Tshutdown_manager::FillCondition()
{
    if (m_fillingForm || !m_formReady)
        return;
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    TShutdownAction *action = RowAction(row);
    if (!action) {
        LogError(u"FillCondition"_s, u"Objects isn't exists"_s, u"Caption="_s + row->text(0));
        return;
    }
    const int actionIndex = m_comboBox1->currentIndex();
    const int kind = ConditionIndex();
    action->ActionKind = actionIndex;
    action->Condition = kind;
    action->Force = m_checkBox1->isChecked();

    if (actionIndex >= 0 && actionIndex < ActionCount)
        row->setText(0, ActionCaption(actionIndex));
    else
        LogError(u"FillCondition"_s, u"Invalid action"_s,
                 u"SpTBXComboBox1.ItemIndex="_s + QString::number(actionIndex));

    const QStringList messages = m_context.data.BrixTrans1().ConstantList();
    const QString caption = kind >= 0 && kind < ConditionCount ? ConditionButton(kind)->text() + u": "_s : QString();
    QString text;
    switch (kind) {
    case CondDelay:
    case CondIdle:
        action->Seconds = DurationOfKind(kind);
        text = caption + FormatDelayTime(action->Seconds, messages);
        break;
    case CondExsact:
        action->ExactTime = GetDateTimeFromEdit(BrixTBXSpinEdit(ExsactFields[0]), BrixTBXSpinEdit(ExsactFields[1]),
                                                BrixTBXSpinEdit(ExsactFields[2]));
        text = caption + LongTimeText(QDateTime(QDate::currentDate(), TimeOfDay(action->ExactTime)));
        break;
    case CondCpu:
        action->Seconds = DurationOfKind(kind);
        action->CpuLimit = static_cast<std::int32_t>(std::nearbyint(BrixTBXSpinEdit(ThresholdField)->value()));
        text =
            caption + QString::number(action->CpuLimit) + u"% ("_s + FormatDelayTime(action->Seconds, messages) + u')';
        break;
    case CondStop: {
        if (!action->Programs)
            action->Programs = std::make_unique<QStringList>();
        action->Programs->clear();
        QStringList names;
        for (int i = 0; i < m_processesListBox->count(); ++i) {
            const QListWidgetItem *item = m_processesListBox->item(i);
            if (item->checkState() != Qt::Checked)
                continue;
            action->Programs->prepend(item->text().toLower());
            names.append(item->text());
        }
        text = caption + names.join(u", "_s);
        break;
    }
    default:
        LogError(u"FillCondition"_s, u"Invalid condition"_s,
                 u"ConditionRadioGroup.ItemIndex="_s + QString::number(kind));
        break;
    }
    row->setText(1, text);
    LogRun(u"FillCondition"_s, u"Caption="_s + row->text(0) + u", Condition="_s + text);
    SyncDelayList();
}

void Tshutdown_manager::SyncDelayList()
{
    const int duration = DurationOfKind(ConditionIndex());
    int preset = -1;
    for (std::size_t i = 0; i < DelayPresets.size(); ++i) {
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
    QTreeWidgetItem *row = SelectedRow();
    const TShutdownAction *action = RowAction(row);
    if (!action)
        return;
    const QScopedValueRollback filling(m_fillingForm, true);
    {
        const QSignalBlocker blocker(m_comboBox1);
        m_comboBox1->setCurrentIndex(action->ActionKind >= 0 && action->ActionKind < ActionCount ? action->ActionKind
                                                                                                 : -1);
    }
    m_checkBox1->setChecked(action->Force);
    switch (action->Condition) {
    case CondDelay:
    case CondIdle:
        SetDurationFields(action->Condition, action->Seconds);
        break;
    case CondCpu: {
        SetDurationFields(action->Condition, action->Seconds);
        const QScopedValueRollback guard(m_settingFields, true);
        BrixTBXSpinEdit(ThresholdField)->setValue(action->CpuLimit);
        break;
    }
    case CondExsact: {
        const QScopedValueRollback guard(m_settingFields, true);
        SetDateTimeToEdit(BrixTBXSpinEdit(ExsactFields[0]), BrixTBXSpinEdit(ExsactFields[1]),
                          BrixTBXSpinEdit(ExsactFields[2]), action->ExactTime);
        break;
    }
    case CondStop:
        FillProcessesList();
        if (action->Programs) {
            const QScopedValueRollback guard(m_settingFields, true);
            for (int i = m_processesListBox->count() - 1; i >= 0; --i) {
                if (action->Programs->contains(m_processesListBox->item(i)->text(), Qt::CaseInsensitive))
                    delete m_processesListBox->takeItem(i);
            }
            // Inserted one by one at the top, the stored (reversed) names come out in the list's earlier order.
            for (const QString &name : *action->Programs) {
                auto *item = new QListWidgetItem(name);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Checked);
                m_processesListBox->insertItem(0, item);
            }
        }
        break;
    default:
        LogError(u"FillForm"_s, u"Invalid condition"_s, u"Item.Condition="_s + QString::number(action->Condition));
        break;
    }
    SetConditionIndex(action->Condition >= 0 && action->Condition < ConditionCount ? action->Condition : -1);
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
    m_delayListBox->setVisible(kind >= CondDelay && kind <= CondCpu);
    if (kind == CondStop && !m_fillingForm)
        FillProcessesList();
    FillCondition();
    if (kind == CondExsact) {
        const QScopedValueRollback guard(m_settingFields, true);
        m_delayListBox->setCurrentRow(m_context.settings.Values().LastExsact);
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
    switch (kind) {
    case CondDelay:
    case CondIdle:
    case CondCpu:
        SetDurationFields(kind, seconds);
        break;
    case CondExsact: {
        m_context.settings.Values().LastExsact = preset;
        const QScopedValueRollback guard(m_settingFields, true);
        SetDateTimeToEdit(BrixTBXSpinEdit(ExsactFields[0]), BrixTBXSpinEdit(ExsactFields[1]),
                          BrixTBXSpinEdit(ExsactFields[2]), Now(m_context.clock) + seconds * OneSecond);
        break;
    }
    case CondStop:
        break;
    default:
        LogError(u"DelayListBoxClick"_s, u"Invalid condition"_s,
                 u"ConditionRadioGroup.ItemIndex="_s + QString::number(kind));
        break;
    }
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
    if ((index == Standby && !m_context.power.SuspendAllowed()) ||
        (index == Hibernate && !m_context.power.HibernateAllowed())) {
        const QSignalBlocker blocker(m_comboBox1);
        m_comboBox1->setCurrentIndex(m_lastActionIndex);
        return;
    }
    FillCondition();
    ApplyLogicalRule();
    m_lastActionIndex = index;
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
    const QScopedValueRollback guard(m_settingFields, true);
    m_processesListBox->setUpdatesEnabled(false);
    m_processesListBox->clear();
    const std::optional<std::vector<platform::ProcessEntry>> processes = m_context.processes.ListProcesses();
    if (processes) {
        QStringList names;
        for (const platform::ProcessEntry &process : *processes) {
            const QString name = QString::fromStdU16String(process.name).left(MaxProgramNameLength);
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
        std::sort(names.begin(), names.end(), ProgramNameLess);
        for (const QString &name : names) {
            auto *item = new QListWidgetItem(name, m_processesListBox);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setSizeHint(QSize(0, ProgramItemHeight));
        }
    }
    m_processesListBox->setUpdatesEnabled(true);
}

void Tshutdown_manager::EnableEditing(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_comboBox1, m_checkBox1, m_conditionRadioGroup, m_spTBXButton1, m_spTBXButton15, m_spTBXButton19,
             m_radioGroup1, m_listView1, m_delayListBox, m_processesListBox})
        control->setEnabled(enabled);
    for (TBrixTBXSpinEdit *field : m_spinEdits)
        field->setEnabled(enabled);
    if (enabled) {
        // Enabled again, the group still follows its rule: tasks with different actions keep "Or".
        ApplyLogicalRule();
        UpdateRemoveButton();
    }
}

void Tshutdown_manager::SetEditorValues(const ShutdownEditorValues &values)
{
    SetConditionIndex(values.ConditionIndex >= 0 && values.ConditionIndex < ConditionCount ? values.ConditionIndex
                                                                                           : -1);
    SetDurationFields(CondDelay, values.DelaySeconds);
    SetDurationFields(CondIdle, values.IdleSeconds);
    SetDurationFields(CondCpu, values.CpuSeconds);
    const QScopedValueRollback guard(m_settingFields, true);
    BrixTBXSpinEdit(ThresholdField)->setValue(static_cast<int>(std::nearbyint(values.CpuThreshold)));
    const bool knownPreset =
        values.SpecificTimePreset >= 0 && values.SpecificTimePreset < static_cast<int>(DelayPresets.size());
    const std::int32_t minutes = DelayPresets[knownPreset ? static_cast<std::size_t>(values.SpecificTimePreset) : 0];
    SetDateTimeToEdit(BrixTBXSpinEdit(ExsactFields[0]), BrixTBXSpinEdit(ExsactFields[1]),
                      BrixTBXSpinEdit(ExsactFields[2]), Now(m_context.clock) + minutes * SecondsPerMinute * OneSecond);
    m_checkBox1->setChecked(values.Force);
}

} // namespace corvane
