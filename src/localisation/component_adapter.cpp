/*
 * Gives ComponentAdapter neutral defaults and lets ComponentAdapters pick the adapter for an
 * object. The base answers as for a component with nothing to translate: owned objects are walked,
 * it is no form, counts are zero, no item is selected and every setter reports false. A subclass
 * therefore overrides only what its controls have.
 */
#include "localisation/component_adapter.h"

#include <QObject>

#include <utility>

namespace corvane {

bool ComponentAdapter::WalkOwned(const QObject &) const
{
    return true;
}

bool ComponentAdapter::IsForm(const QObject &) const
{
    return false;
}

void ComponentAdapter::UpdateLang(QObject &) const {}

bool ComponentAdapter::SetText(QObject &, ComponentText, const QString &) const
{
    return false;
}

bool ComponentAdapter::SetItems(QObject &, const QStringList &) const
{
    return false;
}

int ComponentAdapter::ItemIndex(const QObject &) const
{
    return -1;
}

void ComponentAdapter::SetItemIndex(QObject &, int) const {}

int ComponentAdapter::NodeCount(const QObject &) const
{
    return 0;
}

bool ComponentAdapter::SetNodeText(QObject &, int, const QString &) const
{
    return false;
}

int ComponentAdapter::ColumnCount(const QObject &) const
{
    return 0;
}

bool ComponentAdapter::SetColumnCaption(QObject &, int, const QString &) const
{
    return false;
}

void ComponentAdapter::RebuildColumns(QObject &) const {}

int ComponentAdapter::GroupCount(const QObject &) const
{
    return 0;
}

bool ComponentAdapter::SetGroupHeader(QObject &, int, const QString &) const
{
    return false;
}

void ComponentAdapters::Add(std::unique_ptr<ComponentAdapter> adapter)
{
    // A null adapter is dropped without effect.
    if (adapter)
        m_adapters.push_back(std::move(adapter));
}

ComponentAdapters::Match ComponentAdapters::Find(const QObject &object) const
{
    // Searched from the last added, so a later adapter overrides earlier ones; an empty class name
    // means the adapter does not recognise the object.
    for (auto it = m_adapters.rbegin(); it != m_adapters.rend(); ++it) {
        QString className = (*it)->ClassName(object);
        if (!className.isEmpty())
            return {it->get(), std::move(className)};
    }
    return {};
}

} // namespace corvane
