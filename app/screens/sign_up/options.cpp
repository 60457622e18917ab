#include "screens/sign_up.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace korvid {

namespace {

// ---- reading the options answer ---------------------------------------------------------

// Walks a JSON text and notes, for every object directly inside the top-level "data" object,
// the order of its member names.
class OrderScanner {
public:
    explicit OrderScanner(const QByteArray &text)
        : m_text(text)
    {
    }

    QHash<QString, QStringList> run()
    {
        space();
        value(0, {});
        return m_out;
    }

private:
    static constexpr int maxNesting = 256;
    // Depth of an object: 0 the top, 1 "data", 2 a member of "data" (recorded); -1 elsewhere.
    bool value(int depth, const QString &name)
    {
        if (++m_nesting > maxNesting)
            return false;
        bool ok = false;
        const char c = peek();
        if (c == '{')
            ok = object(depth, name);
        else if (c == '[')
            ok = array();
        else if (c == '"')
            ok = string(nullptr);
        else
            ok = scalar();
        --m_nesting;
        return ok;
    }

    bool object(int depth, const QString &name)
    {
        ++m_pos; // '{'
        QStringList keys;
        space();
        if (peek() == '}') {
            ++m_pos;
        } else {
            for (;;) {
                space();
                QString key;
                if (!string(&key))
                    return false;
                space();
                if (peek() != ':')
                    return false;
                ++m_pos;
                space();
                if (!keys.contains(key))
                    keys.append(key);
                int inner = -1;
                if (depth == 0 && key == "data"_L1)
                    inner = 1;
                else if (depth == 1)
                    inner = 2;
                if (!value(inner, key))
                    return false;
                space();
                if (peek() == ',') {
                    ++m_pos;
                    continue;
                }
                if (peek() != '}')
                    return false;
                ++m_pos;
                break;
            }
        }
        if (depth == 2)
            m_out.insert(name, keys);
        return true;
    }

    bool array()
    {
        ++m_pos; // '['
        space();
        if (peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            space();
            if (!value(-1, {}))
                return false;
            space();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != ']')
                return false;
            ++m_pos;
            return true;
        }
    }

    bool string(QString *out)
    {
        if (peek() != '"')
            return false;
        const qsizetype start = m_pos++;
        while (m_pos < m_text.size() && m_text.at(m_pos) != '"') {
            if (m_text.at(m_pos) == '\\')
                ++m_pos;
            ++m_pos;
        }
        if (m_pos >= m_text.size())
            return false;
        ++m_pos; // closing quote
        if (out) {
            // The JSON reader decodes the escapes.
            const QByteArray token = '[' + m_text.mid(start, m_pos - start) + ']';
            const QJsonDocument doc = QJsonDocument::fromJson(token);
            if (!doc.isArray() || doc.array().isEmpty())
                return false;
            *out = doc.array().at(0).toString();
        }
        return true;
    }

    bool scalar()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !QByteArrayView(",}] \t\r\n").contains(m_text.at(m_pos)))
            ++m_pos;
        return m_pos > start;
    }

    void space()
    {
        while (m_pos < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text.at(m_pos)))
            ++m_pos;
    }

    char peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : '\0'; }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
    int m_nesting = 0;
    QHash<QString, QStringList> m_out;
};

} // namespace

// ---- options ----------------------------------------------------------------------------

Options asOptions(const QList<Record> &list)
{
    Options out;
    out.reserve(list.size());
    for (const Record &record : list)
        out.append({s(record, "id"_L1), s(record, "name"_L1)});
    return out;
}

namespace detail {

QHash<QString, QStringList> dataMemberOrder(const QByteArray &json)
{
    return OrderScanner(json).run();
}

RegisterOptions readRegisterOptions(const QByteArray &answer)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ApiException(QStringLiteral("bad_response"), messages::badResponse, 200);
    return {asMap(doc.object().value("data"_L1)), dataMemberOrder(answer)};
}

} // namespace detail

} // namespace korvid
