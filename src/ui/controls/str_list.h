#pragma once

#include <QObject>
#include <QStringList>

namespace corvane {

/// A non-visual list of strings carried by a form so the language engine can translate it, with a
/// number for the form's own use.
class TStrList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStrList)
    Q_PROPERTY(QStringList List READ List WRITE SetList)
    Q_PROPERTY(int Param READ Param WRITE SetParam)

public:
    explicit TStrList(QObject *parent = nullptr);
    ~TStrList() override;

    /// The strings.
    const QStringList &List() const;
    /// Replaces the strings with a copy of list.
    void SetList(const QStringList &list);

    /// The form's number.
    int Param() const;
    /// Sets the form's number.
    void SetParam(int param);

private:
    QStringList m_list;
    int m_param = 0;
};

} // namespace corvane
