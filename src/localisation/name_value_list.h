#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

/// Rows of "name=value" texts looked up by name without regard to case; the first row with a name counts.
/// A row without "=" has no name, and a row beginning with "//" is a comment that never matches.
class NameValueList
{
public:
    NameValueList() = default;
    explicit NameValueList(const QStringList &rows);

    /// The rows as they stand.
    const QStringList &Rows() const { return m_rows; }
    /// Replaces all rows by a copy of rows.
    void Assign(const QStringList &rows);

    /// The value of the first row called name, or nothing when no row has that name.
    std::optional<QString> Value(const QString &name) const;
    /// Whether a row is called name.
    bool Contains(const QString &name) const { return m_index.contains(Fold(name)); }
    /// Sets the value of the first row called name, appending a row when there is none.
    void SetValue(const QString &name, const QString &value);
    /// Deletes the first row called name; false when there is none.
    bool Remove(const QString &name);

private:
    static QString Fold(const QString &name) { return name.toCaseFolded(); }
    void Reindex();

    QStringList m_rows;
    QHash<QString, qsizetype> m_index; // folded name -> first row with it
};

} // namespace corvane
