/*
 * Maps Qt widget kinds and two of the program's own types onto the class names that a language
 * file uses, and applies translated captions, hints, item lists, tree node texts and column
 * captions to them. Most adapters derive from the KindAdapter template. It casts the object to its
 * kind and lets Accepts narrow the match. It then takes a name from the dynamic class property
 * before falling back to DefaultClass, and it finds texts in a setter table built by each
 * constructor. StrListAdapter stands apart because it matches either by type or by marker.
 * MakeWidgetAdapters puts one of each into a ComponentAdapters collection in a fixed order.
 */
#include "ui/translation/widget_adapters.h"

#include "ui/controls/list_view.h"
#include "ui/controls/str_list.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Two class names change behaviour. A group box marked RadioGroupClass hands its radio buttons'
// texts to SetItems instead of being walked. StrListClass lets an object of any kind serve as a
// string list through the property named by StrListItemsProperty.
const QString RadioGroupClass = u"TSpTBXRadioGroup"_s;
const QString StrListClass = u"TStrList"_s;
const char StrListItemsProperty[] = "List";
// The normalised signature is needed for indexOfMethod, while the call in FormAdapter passes only
// the bare name.
const char UpdateLangMethod[] = "UpdateLang()";

// An unset property and an empty one both read as no override, so an empty string can never blank
// a class name.
std::optional<QString> ClassOverride(const QObject &object)
{
    const QString name = object.property(TranslationClassProperty).toString();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

/// An adapter for the Qt kind Kind: recognises it, lets the class property override its default class name, and
/// sets the texts the kind has, each through the setter given for it.
template <typename Kind> class KindAdapter : public ComponentAdapter
{
public:
    using TextSetter = std::function<void(Kind &, const QString &)>;

    // The setter table is copied once. A text that is missing from it makes SetText report false
    // rather than act.
    explicit KindAdapter(std::initializer_list<std::pair<ComponentText, TextSetter>> setters = {}) : m_setters(setters)
    {}

    // An empty name means the object is not this adapter's: it is either another type or refused
    // by Accepts. A set override wins even over the subclass's DefaultClass choice.
    QString ClassName(const QObject &object) const final
    {
        const Kind *kind = qobject_cast<const Kind *>(&object);
        if (!kind || !Accepts(*kind))
            return {};
        return ClassOverride(object).value_or(DefaultClass(*kind));
    }

    // The search is linear and the first matching entry wins. The object is cast without a check,
    // so callers pass only objects for which ClassName gave a name.
    bool SetText(QObject &object, ComponentText which, const QString &text) const override
    {
        const auto setter = std::find_if(m_setters.begin(), m_setters.end(),
                                         [which](const auto &entry) { return entry.first == which; });
        if (setter == m_setters.end())
            return false;
        setter->second(*Cast(object), text);
        return true;
    }

protected:
    // A hook for narrowing a broad kind. The two QWidget-based adapters rely on it, and every
    // other kind accepts each instance.
    virtual bool Accepts(const Kind &) const { return true; }
    virtual QString DefaultClass(const Kind &kind) const = 0;
    static Kind *Cast(QObject &object) { return qobject_cast<Kind *>(&object); }
    static const Kind *Cast(const QObject &object) { return qobject_cast<const Kind *>(&object); }

private:
    std::vector<std::pair<ComponentText, TextSetter>> m_setters;
};

// Texts of a list replaced in place, so that items keep their data and icons where the count stays.
template <typename SetText, typename Append, typename RemoveLast>
void ReplaceTexts(int count, const QStringList &items, SetText setText, Append append, RemoveLast removeLast)
{
    // Example: with 5 items now and 3 given, texts 0 to 2 are replaced, nothing is appended and
    // the last loop removes two. With 2 now and 4 given, two are replaced, two appended and none
    // removed.
    const int common = std::min<int>(count, static_cast<int>(items.size()));
    for (int i = 0; i < common; ++i)
        setText(i, items.at(i));
    for (int i = common; i < items.size(); ++i)
        append(items.at(i));
    for (int i = count; i > items.size(); --i)
        removeLast();
}

class FormAdapter final : public KindAdapter<QWidget>
{
public:
    FormAdapter() : KindAdapter({{ComponentText::Caption, &QWidget::setWindowTitle}}) {}

    // Every object this adapter claims counts as a form, since Accepts lets only top-level widgets
    // through.
    bool IsForm(const QObject &) const override { return true; }

    void UpdateLang(QObject &object) const override
    {
        // A form that wants to hear about a new language declares an invokable UpdateLang().
        if (object.metaObject()->indexOfMethod(UpdateLangMethod) >= 0)
            QMetaObject::invokeMethod(&object, "UpdateLang", Qt::DirectConnection);
    }

protected:
    bool Accepts(const QWidget &widget) const override { return widget.isWindow(); }
    QString DefaultClass(const QWidget &widget) const override
    {
        // This strips a namespace prefix: a meta-class name "ns::TMainForm" gives "TMainForm".
        // lastIndexOf returns -1 for a name without colons, so mid(0) keeps such a name whole.
        const QString name = QString::fromLatin1(widget.metaObject()->className());
        return name.mid(name.lastIndexOf(u':') + 1);
    }
};

class TabSheetAdapter final : public KindAdapter<QWidget>
{
public:
    // Only the caption is handled. It goes to the tab bar entry of the owning QTabWidget, which is
    // found again at each call by the page's current index.
    bool SetText(QObject &object, ComponentText which, const QString &text) const override
    {
        QWidget *page = Cast(object);
        QTabWidget *tabs = TabWidgetOf(*page);
        if (which != ComponentText::Caption || !tabs)
            return false;
        tabs->setTabText(tabs->indexOf(page), text);
        return true;
    }

protected:
    bool Accepts(const QWidget &widget) const override { return TabWidgetOf(widget) != nullptr; }
    QString DefaultClass(const QWidget &) const override { return u"TSpTBXTabSheet"_s; }

private:
    // A tab widget keeps its pages in an inner stacked widget.
    static QTabWidget *TabWidgetOf(const QWidget &page)
    {
        // The indexOf check confirms that the widget really is one of the tab widget's pages. The
        // const_cast is there only because indexOf takes a non-const pointer.
        const auto *stack = qobject_cast<const QStackedWidget *>(page.parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        return tabs && tabs->indexOf(const_cast<QWidget *>(&page)) >= 0 ? tabs : nullptr;
    }
};

class ButtonAdapter final : public KindAdapter<QAbstractButton>
{
public:
    ButtonAdapter()
        : KindAdapter(
              {{ComponentText::Caption, &QAbstractButton::setText}, {ComponentText::Hint, &QWidget::setToolTip}})
    {}

protected:
    QString DefaultClass(const QAbstractButton &button) const override
    {
        // QCheckBox is tested before QRadioButton, and the plain button name is the fallback, so
        // any other QAbstractButton subclass reads as a button.
        if (qobject_cast<const QCheckBox *>(&button))
            return u"TSpTBXCheckBox"_s;
        if (qobject_cast<const QRadioButton *>(&button))
            return u"TSpTBXRadioButton"_s;
        return u"TSpTBXButton"_s;
    }
};

class LabelAdapter final : public KindAdapter<QLabel>
{
public:
    LabelAdapter()
        : KindAdapter({{ComponentText::Caption, &QLabel::setText}, {ComponentText::Hint, &QWidget::setToolTip}})
    {}

protected:
    QString DefaultClass(const QLabel &) const override { return u"TSpTBXLabel"_s; }
};

// A group box; marked "TSpTBXRadioGroup" its radio buttons, in ownership order, are its items.
class GroupBoxAdapter final : public KindAdapter<QGroupBox>
{
public:
    GroupBoxAdapter() : KindAdapter({{ComponentText::Caption, &QGroupBox::setTitle}}) {}

    // A radio group's buttons are not walked as components of their own; their texts arrive as the
    // group's items instead. Every other group box has its children walked.
    bool WalkOwned(const QObject &object) const override { return ClassName(object) != RadioGroupClass; }

    bool SetItems(QObject &object, const QStringList &items) const override
    {
        // findChildren searches recursively, so buttons nested inside inner widgets count too.
        // Surplus items or surplus buttons are left untouched, and the result is true either way.
        const QList<QRadioButton *> buttons = Cast(object)->findChildren<QRadioButton *>();
        // The buttons are designed with the group; a translation renames them and never adds or removes any.
        for (qsizetype i = 0; i < std::min(buttons.size(), items.size()); ++i)
            buttons.at(i)->setText(items.at(i));
        return true;
    }

protected:
    QString DefaultClass(const QGroupBox &) const override { return u"TSpTBXGroupBox"_s; }
};

class ComboBoxAdapter final : public KindAdapter<QComboBox>
{
public:
    ComboBoxAdapter() : KindAdapter({{ComponentText::Hint, &QWidget::setToolTip}}) {}

    // The combo's inner widgets are not walked. Its texts arrive only through the hint and
    // SetItems.
    bool WalkOwned(const QObject &) const override { return false; }

    bool SetItems(QObject &object, const QStringList &items) const override
    {
        QComboBox *combo = Cast(object);
        // Programmatic changes raise no change events, as a user's choice would.
        const QSignalBlocker blocker(combo);
        ReplaceTexts(
            combo->count(), items, [combo](int i, const QString &text) { combo->setItemText(i, text); },
            [combo](const QString &text) { combo->addItem(text); }, [combo] { combo->removeItem(combo->count() - 1); });
        return true;
    }

    int ItemIndex(const QObject &object) const override { return Cast(object)->currentIndex(); }

    void SetItemIndex(QObject &object, int index) const override
    {
        QComboBox *combo = Cast(object);
        const QSignalBlocker blocker(combo);
        // An index past the end clears the selection: with 3 items, index 5 becomes -1. The
        // blocker keeps the index change from raising signals.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    }

protected:
    QString DefaultClass(const QComboBox &) const override { return u"TSpTBXComboBox"_s; }
};

class ListWidgetAdapter final : public KindAdapter<QListWidget>
{
public:
    bool WalkOwned(const QObject &) const override { return false; }

    bool SetItems(QObject &object, const QStringList &items) const override
    {
        QListWidget *list = Cast(object);
        const QSignalBlocker blocker(list);
        ReplaceTexts(
            list->count(), items, [list](int i, const QString &text) { list->item(i)->setText(text); },
            [list](const QString &text) { list->addItem(text); }, [list] { delete list->takeItem(list->count() - 1); });
        return true;
    }

    int ItemIndex(const QObject &object) const override { return Cast(object)->currentRow(); }

    void SetItemIndex(QObject &object, int index) const override
    {
        QListWidget *list = Cast(object);
        const QSignalBlocker blocker(list);
        list->setCurrentRow(index < list->count() ? index : -1);
    }

protected:
    QString DefaultClass(const QListWidget &) const override { return u"TSpTBXListBox"_s; }
};

// Tree nodes are counted in list order: each node, then its children, depth first.
class TreeWidgetAdapter final : public KindAdapter<QTreeWidget>
{
public:
    bool WalkOwned(const QObject &) const override { return false; }

    int NodeCount(const QObject &object) const override
    {
        int count = 0;
        // The iterator's default flags visit every item in pre-order, the same order SetNodeText
        // steps through. The const_cast is needed because the iterator takes a non-const tree.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(Cast(object))); *it; ++it)
            ++count;
        return count;
    }

    bool SetNodeText(QObject &object, int index, const QString &text) const override
    {
        QTreeWidgetItemIterator it(Cast(object));
        // The loop steps forward index items. An index at or beyond the count leaves the iterator
        // at its end, and the method returns false. Only column 0 is set.
        for (int i = 0; *it && i < index; ++i)
            ++it;
        if (!*it)
            return false;
        (*it)->setText(0, text);
        return true;
    }

protected:
    QString DefaultClass(const QTreeWidget &) const override { return u"TTreeView"_s; }
};

class FileDialogAdapter final : public KindAdapter<QFileDialog>
{
public:
    FileDialogAdapter() : KindAdapter({{ComponentText::Title, &QWidget::setWindowTitle}}) {}

    // The walk does not enter the dialog's own built-in child widgets.
    bool WalkOwned(const QObject &) const override { return false; }

protected:
    QString DefaultClass(const QFileDialog &dialog) const override
    {
        // Only AcceptSave changes the name; every other accept mode reads as the open dialog.
        return dialog.acceptMode() == QFileDialog::AcceptSave ? u"TSaveDialog"_s : u"TOpenDialog"_s;
    }
};

class DockWidgetAdapter final : public KindAdapter<QDockWidget>
{
public:
    DockWidgetAdapter() : KindAdapter({{ComponentText::Caption, &QWidget::setWindowTitle}}) {}

protected:
    QString DefaultClass(const QDockWidget &) const override { return u"TSpTBXDockablePanel"_s; }
};

class MenuAdapter final : public KindAdapter<QMenu>
{
public:
    // A QMenu shown as a submenu appears through its menuAction, so the hint is placed on that
    // action rather than on the menu widget.
    MenuAdapter()
        : KindAdapter(
              {{ComponentText::Caption, &QMenu::setTitle},
               {ComponentText::Hint, [](QMenu &menu, const QString &text) { menu.menuAction()->setToolTip(text); }}})
    {}

protected:
    QString DefaultClass(const QMenu &) const override { return u"TSpTBXSubmenuItem"_s; }
};

class ActionAdapter final : public KindAdapter<QAction>
{
public:
    ActionAdapter()
        : KindAdapter({{ComponentText::Caption, &QAction::setText}, {ComponentText::Hint, &QAction::setToolTip}})
    {}

protected:
    QString DefaultClass(const QAction &) const override { return u"TSpTBXItem"_s; }
};

// The task list's own list view; it is a tree widget, so this adapter must take precedence over the tree's.
class ListViewAdapter final : public KindAdapter<TBrixTntListView>
{
public:
    ListViewAdapter()
        : KindAdapter({{ComponentText::ResetCaption, &TBrixTntListView::SetResetCaption},
                       {ComponentText::AutoSizeCaption, &TBrixTntListView::SetAutoSizeCaption}})
    {}

    bool WalkOwned(const QObject &) const override { return false; }

    // The column count is the size of the list view's ColItems, and SetColumnCaption reports
    // success for any index.
    int ColumnCount(const QObject &object) const override { return static_cast<int>(Cast(object)->ColItems().size()); }

    bool SetColumnCaption(QObject &object, int index, const QString &text) const override
    {
        Cast(object)->SetColumnCaption(index, text);
        return true;
    }

    void RebuildColumns(QObject &object) const override { Cast(object)->BuildColumns(true); }

protected:
    QString DefaultClass(const TBrixTntListView &) const override { return u"TBrixTntListView"_s; }
};

// The non-visual string-list component; an object of another kind marked "TStrList" serves through its property
// "List".
class StrListAdapter final : public ComponentAdapter
{
public:
    QString ClassName(const QObject &object) const override
    {
        // The object qualifies either as a real TStrList or as any object marked with the TStrList
        // class name.
        const bool isStrList = qobject_cast<const TStrList *>(&object) || ClassOverride(object) == StrListClass;
        return isStrList ? StrListClass : QString();
    }

    bool SetItems(QObject &object, const QStringList &items) const override
    {
        if (auto *list = qobject_cast<TStrList *>(&object)) {
            list->SetList(items);
            return true;
        }
        // For a marked object the items go to its List property. QObject::setProperty returns
        // false when the class declares no such property, though it still stores a dynamic one.
        return object.setProperty(StrListItemsProperty, items);
    }
};

} // namespace

ComponentAdapters MakeWidgetAdapters()
{
    // Each adapter is created once here, and its ownership moves into the collection.
    ComponentAdapters adapters;
    // Later adapters take precedence: forms first, then the page and control kinds that may also be windows.
    adapters.Add(std::make_unique<FormAdapter>());
    adapters.Add(std::make_unique<TabSheetAdapter>());
    adapters.Add(std::make_unique<ButtonAdapter>());
    adapters.Add(std::make_unique<LabelAdapter>());
    adapters.Add(std::make_unique<GroupBoxAdapter>());
    adapters.Add(std::make_unique<ComboBoxAdapter>());
    adapters.Add(std::make_unique<ListWidgetAdapter>());
    adapters.Add(std::make_unique<TreeWidgetAdapter>());
    // Added after TreeWidgetAdapter, because a TBrixTntListView also passes that adapter's
    // QTreeWidget cast.
    adapters.Add(std::make_unique<ListViewAdapter>());
    adapters.Add(std::make_unique<FileDialogAdapter>());
    adapters.Add(std::make_unique<DockWidgetAdapter>());
    adapters.Add(std::make_unique<MenuAdapter>());
    adapters.Add(std::make_unique<ActionAdapter>());
    adapters.Add(std::make_unique<StrListAdapter>());
    return adapters;
}

} // namespace corvane
