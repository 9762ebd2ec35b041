#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace corvane {

/// The single texts of a component that a language file can replace.
enum class ComponentText
{
    Caption,
    Hint,
    Title,
    ResetCaption,    // the list view's "restore defaults" menu text
    AutoSizeCaption, // the list view's "fit to window" menu text
};

/// How the translation engine reaches one kind of component without knowing the toolkit behind it.
/// The toolkit layer registers one adapter per kind of control; each answers only for objects it recognises.
class ComponentAdapter
{
public:
    ComponentAdapter() = default;
    ComponentAdapter(const ComponentAdapter &) = delete;
    ComponentAdapter &operator=(const ComponentAdapter &) = delete;
    virtual ~ComponentAdapter() = default;

    /// The class name language files use for object (for example "TSpTBXButton"); empty when not handled here.
    virtual QString ClassName(const QObject &object) const = 0;
    /// Whether the objects owned by object are walked as components of the form too.
    virtual bool WalkOwned(const QObject &object) const;
    /// Whether object is a form: translated on its own, never as a component of the form that owns it.
    virtual bool IsForm(const QObject &object) const;
    /// Tells a form that a language has just been applied to it.
    virtual void UpdateLang(QObject &object) const;
    /// Sets one text of the component; false when it has no such text or refuses it.
    virtual bool SetText(QObject &object, ComponentText which, const QString &text) const;
    /// Replaces the component's item list.
    virtual bool SetItems(QObject &object, const QStringList &items) const;
    /// The selected item, -1 when none.
    virtual int ItemIndex(const QObject &object) const;
    /// Selects an item, -1 selecting none.
    virtual void SetItemIndex(QObject &object, int index) const;
    /// Number of tree nodes, all levels counted in list order.
    virtual int NodeCount(const QObject &object) const;
    /// Sets the text of tree node index (list order).
    virtual bool SetNodeText(QObject &object, int index, const QString &text) const;
    /// Number of column items of a list view.
    virtual int ColumnCount(const QObject &object) const;
    /// Sets the caption of column item index in the current and the default layout.
    virtual bool SetColumnCaption(QObject &object, int index, const QString &text) const;
    /// Rebuilds the list view's columns from its column items.
    virtual void RebuildColumns(QObject &object) const;
    /// Number of groups of a list view.
    virtual int GroupCount(const QObject &object) const;
    /// Sets the header of group index.
    virtual bool SetGroupHeader(QObject &object, int index, const QString &text) const;
};

/// The adapters the engine dispatches through; the most recently added adapter that recognises an object wins.
class ComponentAdapters
{
public:
    struct Match
    {
        const ComponentAdapter *adapter = nullptr;
        QString className;
    };

    ComponentAdapters() = default;
    ComponentAdapters(ComponentAdapters &&) = default;
    ComponentAdapters &operator=(ComponentAdapters &&) = default;

    /// Adds an adapter that takes precedence over those added before.
    void Add(std::unique_ptr<ComponentAdapter> adapter);
    /// The adapter and class name for object; no adapter when none recognises it.
    Match Find(const QObject &object) const;

private:
    std::vector<std::unique_ptr<ComponentAdapter>> m_adapters;
};

} // namespace corvane
