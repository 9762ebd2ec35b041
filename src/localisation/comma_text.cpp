#include "localisation/comma_text.h"

namespace corvane {

namespace {

constexpr QChar Delimiter = u',';
constexpr QChar QuoteChar = u'"';

// Code units 1 to 32 separate items like commas; U+0000 ends the text, as the item lists always did.
bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

class Cursor
{
public:
    explicit Cursor(const QString &text) : m_text(text) {}

    QChar Peek(qsizetype ahead = 0) const
    {
        const qsizetype at = m_pos + ahead;
        return at < m_text.size() ? m_text.at(at) : QChar();
    }
    bool AtEnd() const { return Peek().isNull(); }
    void Next() { ++m_pos; }
    void SkipBlanks()
    {
        while (IsBlank(Peek()))
            Next();
    }
    qsizetype Pos() const { return m_pos; }
    QString Slice(qsizetype from) const { return m_text.mid(from, m_pos - from); }

private:
    const QString &m_text;
    qsizetype m_pos = 0;
};

// Reads a quoted item starting at the opening quote; a doubled quote stands for one quote and an
// unclosed item runs to the end of the text.
QString ReadQuoted(Cursor &cursor)
{
    QString item;
    cursor.Next();
    while (!cursor.AtEnd()) {
        const QChar c = cursor.Peek();
        cursor.Next();
        if (c != QuoteChar) {
            item += c;
        } else if (cursor.Peek() == QuoteChar) {
            item += QuoteChar;
            cursor.Next();
        } else {
            break;
        }
    }
    return item;
}

} // namespace

QStringList ParseCommaText(const QString &text)
{
    QStringList items;
    Cursor cursor(text);
    cursor.SkipBlanks();
    while (!cursor.AtEnd()) {
        if (cursor.Peek() == QuoteChar) {
            items.append(ReadQuoted(cursor));
        } else {
            const qsizetype from = cursor.Pos();
            while (!cursor.AtEnd() && !IsBlank(cursor.Peek()) && cursor.Peek() != Delimiter)
                cursor.Next();
            items.append(cursor.Slice(from));
        }
        cursor.SkipBlanks();
        if (cursor.Peek() == Delimiter) {
            // A comma that ends the text still closes an (empty) last item.
            if (cursor.Peek(1).isNull())
                items.append(QString());
            do {
                cursor.Next();
            } while (IsBlank(cursor.Peek()));
        }
    }
    return items;
}

QString ToCommaText(const QStringList &items)
{
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += Delimiter;
        const QString &item = items.at(i);
        bool needsQuotes = item.isEmpty();
        for (const QChar c : item)
            needsQuotes = needsQuotes || IsBlank(c) || c == Delimiter || c == QuoteChar;
        if (needsQuotes) {
            QString quoted = item;
            quoted.replace(QuoteChar, QString(2, QuoteChar));
            text += QuoteChar + quoted + QuoteChar;
        } else {
            text += item;
        }
    }
    return text;
}

} // namespace corvane
