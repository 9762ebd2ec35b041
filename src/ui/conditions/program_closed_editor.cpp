// The editor of "Closure of a program".

#include "ui/conditions/program_closed_editor.h"

#include "platform/applications.h"
#include "platform/processes.h"
#include "support/brix_utils.h"
#include "ui/controls/check_list.h"
#include "ui/conditions/editor_layout.h"

#include <QDir>
#include <QIcon>
#include <QListWidget>
#include <QLocale>
#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The longest executable name the program list takes (the system's path limit).
constexpr qsizetype MaxProgramNameLength = 260;
constexpr int ProgramItemHeight = 20;
// Where an item keeps its executable name, which is what a task stores and matches; its text may be the
// program's desktop name with it.
constexpr int ProgramNameRole = Qt::UserRole;

// Case-insensitive order of the program list's texts, as a sorted list box keeps them.
bool ProgramNameLess(const QString &a, const QString &b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// The icon an entry names: an image file by its absolute path, else a name in the icon theme.
QIcon ApplicationIcon(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return QIcon(icon);
    return QIcon::fromTheme(icon);
}

// An item for an executable: shown as "Desktop Name (executable)" with the program's icon when the catalog knows
// it, else by its executable name alone.
QListWidgetItem *NewProgramItem(const QString &name, bool ticked, const platform::ApplicationCatalog *applications)
{
    auto *item = new QListWidgetItem(name);
    item->setData(ProgramNameRole, name);
    if (applications != nullptr) {
        const std::optional<platform::ApplicationInfo> application =
            applications->Find(name.toStdU16String(), QLocale().name().toStdString());
        if (application) {
            const QString desktopName = QString::fromStdU16String(application->name);
            if (!desktopName.isEmpty() && desktopName.compare(name, Qt::CaseInsensitive) != 0)
                item->setText(desktopName + u" ("_s + name + u')');
            item->setIcon(ApplicationIcon(QString::fromStdU16String(application->icon)));
        }
    }
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QString ProgramName(const QListWidgetItem *item)
{
    return item->data(ProgramNameRole).toString();
}

} // namespace

std::unique_ptr<TConditionEditor> CreateProgramClosedEditor(const TConditionPageContext &page,
                                                            const TConditionKind &kind)
{
    return std::make_unique<TProgramClosedEditor>(page, kind);
}

QString TProgramClosedEditor::SheetName() const
{
    return u"SpTBXTabSheet3"_s;
}

void TProgramClosedEditor::Create(QWidget *sheet)
{
    m_list = new TCheckListBox(sheet);
    m_list->setObjectName(u"ProcessesListBox"_s);
    m_list->setGeometry(0, 0, editor_layout::SheetsGeometry.width(), editor_layout::SheetsGeometry.height());
    m_list->setUniformItemSizes(true);
}

void TProgramClosedEditor::Chosen(bool fillingForm)
{
    // A task being loaded fills the list itself.
    if (!fillingForm)
        FillProcessesList();
}

void TProgramClosedEditor::Load(const TShutdownAction &action)
{
    FillProcessesList();
    if (!action.Programs)
        return;
    const QScopedValueRollback guard(m_page.settingFields, true);
    for (int i = m_list->count() - 1; i >= 0; --i) {
        if (action.Programs->contains(ProgramName(m_list->item(i)), Qt::CaseInsensitive))
            delete m_list->takeItem(i);
    }
    // Inserted one by one at the top, the stored (reversed) names come out in the list's earlier order.
    for (const QString &name : *action.Programs)
        m_list->insertItem(0, NewProgramItem(name, true, m_page.applications));
}

QString TProgramClosedEditor::Fill(TShutdownAction &action) const
{
    if (!action.Programs)
        action.Programs.emplace();
    action.Programs->clear();
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString name = ProgramName(item);
        action.Programs->prepend(name.toLower());
        names.append(name);
    }
    return names.join(u", "_s);
}

void TProgramClosedEditor::UpdateTexts(const QString &caption)
{
    m_list->setAccessibleName(DeleteAmperstand(caption));
}

QList<QWidget *> TProgramClosedEditor::Controls() const
{
    return {m_list};
}

void TProgramClosedEditor::FillProcessesList()
{
    const QScopedValueRollback guard(m_page.settingFields, true);
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    const std::optional<std::vector<platform::ProcessEntry>> processes = m_page.processes.ListProcesses();
    if (processes) {
        QStringList names;
        for (const platform::ProcessEntry &process : *processes) {
            const QString name = QString::fromStdU16String(process.name).left(MaxProgramNameLength);
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
        // The entries are read once per fill, and only when they changed since the last one.
        if (m_page.applications != nullptr)
            m_page.applications->Refresh();
        std::vector<QListWidgetItem *> items;
        items.reserve(static_cast<std::size_t>(names.size()));
        for (const QString &name : names) {
            QListWidgetItem *item = NewProgramItem(name, false, m_page.applications);
            item->setSizeHint(QSize(0, ProgramItemHeight));
            items.push_back(item);
        }
        // In the order of what the list shows, so a program is found under its desktop name.
        std::sort(items.begin(), items.end(), [](const QListWidgetItem *a, const QListWidgetItem *b) {
            return ProgramNameLess(a->text(), b->text());
        });
        for (QListWidgetItem *item : items)
            m_list->addItem(item);
    }
    m_list->setUpdatesEnabled(true);
}

} // namespace corvane
