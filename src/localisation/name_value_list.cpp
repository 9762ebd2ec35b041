/*
 * Keeps name=value rows alongside a hash from each case-folded name to the index of its first row,
 * so lookups need no scan. Assign and Remove rebuild the hash through Reindex, because removing a
 * row shifts every later index. SetValue either rewrites the indexed row in place or appends a row
 * and indexes it directly.
 */
#include "localisation/name_value_list.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr QChar Separator = u'=';

} // namespace

NameValueList::NameValueList(const QStringList &rows)
{
    Assign(rows);
}

void NameValueList::Assign(const QStringList &rows)
{
    m_rows = rows;
    Reindex();
}

std::optional<QString> NameValueList::Value(const QString &name) const
{
    const auto found = m_index.constFind(Fold(name));
    if (found == m_index.cend())
        return std::nullopt;
    const QString &row = m_rows.at(*found);
    // Everything after the first '=' is the value, so "a=b=c" gives "b=c".
    return row.mid(row.indexOf(Separator) + 1);
}

void NameValueList::SetValue(const QString &name, const QString &value)
{
    const auto found = m_index.constFind(Fold(name));
    if (found != m_index.cend()) {
        // The row is rewritten with the name as the caller spelled it, so its stored case follows
        // the latest call.
        m_rows[*found] = name + Separator + value;
        return;
    }
    m_rows.append(name + Separator + value);
    // An empty or "//" name is still appended but left unindexed, the same rows Reindex skips.
    if (!name.isEmpty() && !name.startsWith(u"//"_s))
        m_index.insert(Fold(name), m_rows.size() - 1);
}

bool NameValueList::Remove(const QString &name)
{
    const auto found = m_index.constFind(Fold(name));
    if (found == m_index.cend())
        return false;
    m_rows.removeAt(*found);
    Reindex();
    return true;
}

void NameValueList::Reindex()
{
    m_index.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const QString &row = m_rows.at(i);
        const qsizetype separator = row.indexOf(Separator);
        // Skips rows without '=' (index -1) as well as rows starting with '=' (index 0, an empty
        // name).
        if (separator <= 0 || row.startsWith(u"//"_s))
            continue;
        const QString name = Fold(row.left(separator));
        // Keeps the first row of duplicate names, which is the row Value, SetValue and Remove act
        // on.
        if (!m_index.contains(name))
            m_index.insert(name, i);
    }
}

} // namespace corvane
