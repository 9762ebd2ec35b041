#pragma once

#include <QObject>
#include <QString>

namespace corvane::test {

/// Creates a child of parent with the given object name.
template <typename T, typename Parent> T *Named(Parent *parent, const QString &name)
{
    auto *object = new T(parent);
    object->setObjectName(name);
    return object;
}

/// Creates a child of parent with the given object name and text.
template <typename T, typename Parent> T *Named(Parent *parent, const QString &name, const QString &text)
{
    T *object = Named<T>(parent, name);
    object->setText(text);
    return object;
}

} // namespace corvane::test
