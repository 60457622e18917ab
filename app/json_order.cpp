/*
 * Records the order in which object keys were written in raw JSON text, since a parsed QJsonObject
 * does not keep it. KeyOrder::of scans the text once into a list of nodes, one per object or
 * array. Each node holds its keys in first-seen order and its child containers by key, or by array
 * index as text, and node 0 is the outermost container. find and keys follow a JSON Pointer
 * through those nodes, valueAt follows the same pointer through parsed values, and
 * OrderedReply::members joins the two. FieldMessages keeps field messages in insertion order, with
 * an index for lookup.
 */
#include "json_order.h"

#include <QJsonArray>
#include <QSet>

namespace korvid {

namespace {

// These are the only characters JSON allows between tokens.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the string that starts at text[pos] (a '"'). With `out`, decodes it as the JSON reader
// does (UTF-8 runs, and escapes as UTF-16 code units). Returns false on a malformed string.
bool readString(QByteArrayView text, qsizetype &pos, QString *out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;
    // Plain bytes are decoded in runs rather than one by one, so a multi-byte UTF-8 sequence is
    // always converted whole; the run is flushed before each escape so the text keeps its order.
    qsizetype run = pos; // start of the bytes not decoded yet
    auto flush = [&](qsizetype until) {
        if (out && until > run)
            out->append(QString::fromUtf8(text.sliced(run, until - run)));
    };
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') {
            flush(pos);
            ++pos;
            return true;
        }
        if (c != '\\') {
            ++pos;
            continue;
        }
        flush(pos);
        // A backslash as the last byte cannot be completed.
        if (pos + 1 >= text.size())
            return false;
        const char e = text[pos + 1];
        pos += 2;
        char16_t unit = 0;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            unit = static_cast<char16_t>(e);
            break;
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u': {
            if (pos + 4 > text.size())
                return false;
            int code = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = hexValue(text[pos + k]);
                if (digit < 0)
                    return false;
                code = code * 16 + digit;
            }
            pos += 4;
            unit = static_cast<char16_t>(code);
            break;
        }
        default:
            // As the JSON reader does: an unknown escape stands for the byte after the "\".
            unit = static_cast<uchar>(e);
            break;
        }
        if (out)
            out->append(QChar(unit));
        run = pos;
    }
    // The text ended before the closing quote.
    return false;
}

// Skips a number, true, false or null.
bool skipScalar(QByteArrayView text, qsizetype &pos)
{
    // Only finds where the token ends, at a delimiter or a space, without checking its spelling.
    // Returns false when nothing was consumed, as for the "]" in "[1,]", which ends the scan in
    // KeyOrder::of.
    const qsizetype start = pos;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ',' || c == '}' || c == ']' || c == ':' || c == '"' || c == '{' || c == '[' ||
            isSpace(c))
            break;
        ++pos;
    }
    return pos > start;
}

} // namespace

// Scans with three states: expecting a value, expecting a key, or expecting what follows a value.
// At the first malformed token it stops and returns what was recorded so far. Text after the
// outermost container closes is ignored, and a top-level scalar records no node.
KeyOrder KeyOrder::of(QByteArrayView text)
{
    KeyOrder out;
    // One open container: its node, whether it is an array, the index of its current element, and
    // the keys already listed for it.
    struct Frame {
        qint32 node;
        bool list;
        qint32 index = 0;
        QSet<QString> seen;
    };
    QList<Frame> frames;
    enum class Next { value, key, afterValue };
    Next next = Next::value;
    QString name; // where the next value goes in the innermost container
    qsizetype pos = 0;

    for (;;) {
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        const char c = text[pos];
        if (next == Next::value) {
            if (c == '{' || c == '[') {
                // Nodes are only appended, so a node's number is its position and the first
                // container is node 0.
                const auto node = static_cast<qint32>(out.m_nodes.size());
                out.m_nodes.append(Node{});
                // The child becomes reachable from its parent under the current key or index; the
                // outermost container has no parent.
                if (!frames.isEmpty())
                    out.m_nodes[frames.last().node].inside.insert(name, node);
                frames.append(Frame{node, c == '[', 0, {}});
                ++pos;
                while (pos < text.size() && isSpace(text[pos]))
                    ++pos;
                const char close = c == '{' ? '}' : ']';
                // An empty container is closed at once, so no key is read and no element name is
                // set for it.
                if (pos < text.size() && text[pos] == close) {
                    ++pos;
                    frames.removeLast();
                    next = Next::afterValue;
                } else if (c == '{') {
                    next = Next::key;
                } else {
                    // Array elements are named by their index as text: "0" here, then "1", "2" and
                    // so on after each comma.
                    name = QStringLiteral("0");
                    next = Next::value;
                }
            } else if (c == '"') {
                if (!readString(text, pos, nullptr))
                    break;
                next = Next::afterValue;
            } else {
                if (!skipScalar(text, pos))
                    break;
                next = Next::afterValue;
            }
        } else if (next == Next::key) {
            // Keys are decoded so that they compare equal to the keys of the parsed object.
            QString key;
            if (!readString(text, pos, &key))
                break;
            while (pos < text.size() && isSpace(text[pos]))
                ++pos;
            if (pos >= text.size() || text[pos] != ':')
                break;
            ++pos;
            Frame &frame = frames.last();
            // A repeated key keeps the position of its first occurrence.
            if (!frame.seen.contains(key)) {
                frame.seen.insert(key);
                out.m_nodes[frame.node].keys.append(key);
            }
            name = std::move(key);
            next = Next::value;
        } else { // after a value
            // The outermost container has closed, so nothing after it is read.
            if (frames.isEmpty())
                break;
            // Only a comma or the closing bracket of this container's kind may follow a value;
            // anything else, such as "}" closing an array, ends the scan.
            Frame &frame = frames.last();
            if (c == ',') {
                ++pos;
                if (frame.list) {
                    name = QString::number(++frame.index);
                    next = Next::value;
                } else {
                    next = Next::key;
                }
            } else if (c == (frame.list ? ']' : '}')) {
                ++pos;
                frames.removeLast();
            } else {
                break;
            }
        }
    }
    return out;
}

// An empty pointer gives the top node. Otherwise each "/"-separated part is unescaped and looked
// up among the current node's children. Returns -1 when there are no nodes, the pointer lacks its
// leading "/", or any part is missing.
qint32 KeyOrder::find(QStringView pointer) const
{
    if (m_nodes.isEmpty())
        return -1;
    qint32 node = 0;
    if (pointer.isEmpty())
        return node;
    if (!pointer.startsWith(u'/'))
        return -1;
    for (const QStringView raw : pointer.mid(1).split(u'/')) {
        QString part = raw.toString();
        // "~1" is replaced before "~0", so that "~01" becomes the key "~1" and not "/".
        part.replace(QLatin1StringView("~1"), QLatin1StringView("/"))
            .replace(QLatin1StringView("~0"), QLatin1StringView("~"));
        const auto it = m_nodes[node].inside.constFind(part);
        if (it == m_nodes[node].inside.cend())
            return -1;
        node = it.value();
    }
    return node;
}

QStringList KeyOrder::keys(QStringView pointer) const
{
    const qint32 node = find(pointer);
    // An unknown pointer gives an empty list rather than an error.
    return node < 0 ? QStringList() : m_nodes[node].keys;
}

// Members named in `order` come first, in that order, skipping names the object lacks and any
// repeats. The rest follow in the object's own iteration order, so nothing is dropped when the
// order is incomplete.
QList<std::pair<QString, QJsonValue>> orderedMembers(const QJsonObject &object,
                                                     const QStringList &order)
{
    QList<std::pair<QString, QJsonValue>> out;
    out.reserve(object.size());
    QSet<QString> taken;
    for (const QString &key : order) {
        const auto it = object.constFind(key);
        if (it == object.constEnd() || taken.contains(key))
            continue;
        taken.insert(key);
        out.append({key, it.value()});
    }
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!taken.contains(it.key()))
            out.append({it.key(), it.value()});
    }
    return out;
}

// Builds a pointer that find and valueAt read back: ["a/b", "0"] gives "/a~1b/0", and an empty
// list gives "", the top.
QString jsonPointer(const QStringList &parts)
{
    QString out;
    for (QString part : parts) {
        // "~" is escaped first, so the "~" in a freshly written "~1" is not escaped again.
        part.replace(u'~', QLatin1StringView("~0")).replace(u'/', QLatin1StringView("~1"));
        out += u'/' + part;
    }
    return out;
}

// Follows the pointer through parsed values: a part applied to an object is a key, and a part
// applied to an array is a decimal index in range. Any step that cannot be taken gives Undefined.
QJsonValue valueAt(const QJsonObject &top, QStringView pointer)
{
    QJsonValue value(top);
    if (pointer.isEmpty())
        return value;
    if (!pointer.startsWith(u'/'))
        return QJsonValue(QJsonValue::Undefined);
    for (const QStringView raw : pointer.mid(1).split(u'/')) {
        QString part = raw.toString();
        part.replace(QLatin1StringView("~1"), QLatin1StringView("/"))
            .replace(QLatin1StringView("~0"), QLatin1StringView("~"));
        if (value.isObject()) {
            value = value.toObject().value(part);
        } else if (value.isArray()) {
            bool ok = false;
            const qsizetype index = part.toLongLong(&ok);
            const QJsonArray array = value.toArray();
            if (!ok || index < 0 || index >= array.size())
                return QJsonValue(QJsonValue::Undefined);
            value = array.at(index);
        } else {
            return QJsonValue(QJsonValue::Undefined);
        }
    }
    return value;
}

QList<std::pair<QString, QJsonValue>> OrderedReply::members(QStringView pointer) const
{
    // Returns nothing unless the pointer leads to an object; that object's members then come in
    // the order recorded for the same pointer.
    const QJsonValue value = valueAt(whole, pointer);
    if (!value.isObject())
        return {};
    return orderedMembers(value.toObject(), order.keys(pointer));
}

// ---- FieldMessages ---------------------------------------------------------------------

FieldMessages::FieldMessages(std::initializer_list<Item> items)
{
    // Goes through insert, so a repeated field keeps its first position and its last message.
    for (const Item &item : items)
        insert(item.first, item.second);
}

bool FieldMessages::contains(const QString &field) const
{
    return m_index.contains(field);
}

QString FieldMessages::value(const QString &field) const
{
    const auto it = m_index.constFind(field);
    return it == m_index.cend() ? QString() : m_items.at(it.value()).second;
}

void FieldMessages::insert(const QString &field, const QString &message)
{
    // m_index maps a field to its position in m_items; replacing a message leaves that position
    // unchanged.
    const auto it = m_index.constFind(field);
    if (it != m_index.cend()) {
        m_items[it.value()].second = message;
        return;
    }
    m_index.insert(field, m_items.size());
    m_items.append({field, message});
}

QStringList FieldMessages::fields() const
{
    QStringList out;
    for (const Item &item : m_items)
        out.append(item.first);
    return out;
}

QMap<QString, QString> FieldMessages::toMap() const
{
    // A QMap is sorted by field, so insertion order is lost here.
    QMap<QString, QString> out;
    for (const Item &item : m_items)
        out.insert(item.first, item.second);
    return out;
}

// Lists each message once, in order of first appearance, so fields that share a message show it
// only once.
QStringList FieldMessages::distinctMessages() const
{
    QStringList out;
    QSet<QString> seen;
    for (const Item &item : m_items) {
        if (!seen.contains(item.second)) {
            seen.insert(item.second);
            out.append(item.second);
        }
    }
    return out;
}

} // namespace korvid
