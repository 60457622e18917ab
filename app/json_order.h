#pragma once
// The order in which a JSON text wrote the members of its objects.
//
// Qt's QJsonObject keeps its members sorted by name. Where the service's order is what the user
// sees (the choices of a drop-down or a period selector, reasons as radio rows, a form's field
// messages in first-seen order), read the order from the text with KeyOrder and the values from
// the parsed record:
//
//     const OrderedReply reply = co_await api.getOrdered(u"/admin/overview"_s);
//     for (const auto &[key, label] : reply.members(u"/data/ranges"))
//         chips.add(key, label.toString());
//
// Places are JSON Pointers (RFC 6901): "" is the top object, "/data/ranges" the member "ranges"
// of the member "data", "/data/items/0" the first item of a list; "~1" stands for "/" and "~0"
// for "~" inside a member name.
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>

namespace korvid {

class KeyOrder {
public:
    // Reads the member order of every object in `json`, in one pass over the text (linear time,
    // no recursion, any depth). Text that is not valid JSON gives what was read before the fault.
    static KeyOrder of(QByteArrayView json);

    // The member names of the object at `pointer` in the order the text wrote them, each name
    // once (at its first place). Empty when the text has no object there.
    QStringList keys(QStringView pointer) const;

private:
    struct Node {
        QStringList keys;              // objects: member names, first place only
        QHash<QString, qint32> inside; // member name or list index -> node of an object or list
    };
    qint32 find(QStringView pointer) const;

    QList<Node> m_nodes; // m_nodes[0] is the top value when it is an object or list
};

// The members of `object` in `order` (names missing from the object are skipped), followed by
// any member of the object that `order` does not name, in Qt's order.
QList<std::pair<QString, QJsonValue>> orderedMembers(const QJsonObject &object,
                                                     const QStringList &order);

// The JSON Pointer of a place given by its member names and list indexes: {"data", "a/b"} gives
// "/data/a~1b".
QString jsonPointer(const QStringList &parts);

// The value at `pointer` inside `top`; undefined when there is none.
QJsonValue valueAt(const QJsonObject &top, QStringView pointer);

// A whole answer of the service with the member order of its text.
struct OrderedReply {
    QJsonObject whole;
    KeyOrder order;

    QJsonValue data() const { return whole.value(QLatin1StringView("data")); }
    // The members of the object at `pointer` in the service's order; empty when there is no
    // object there.
    QList<std::pair<QString, QJsonValue>> members(QStringView pointer) const;
};

// Field messages of a rejected form (field name -> message) in the order the service wrote
// them. Inserting a name that is already there replaces its message in place.
class FieldMessages {
public:
    using Item = std::pair<QString, QString>;

    FieldMessages() = default;
    FieldMessages(std::initializer_list<Item> items);

    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    bool contains(const QString &field) const;
    // The message of `field`, or "" when there is none.
    QString value(const QString &field) const;
    void insert(const QString &field, const QString &message);
    void clear()
    {
        m_items.clear();
        m_index.clear();
    }
    QStringList fields() const;
    QMap<QString, QString> toMap() const;
    // Every distinct message once, in first-seen order.
    QStringList distinctMessages() const;

    QList<Item>::const_iterator begin() const { return m_items.cbegin(); }
    QList<Item>::const_iterator end() const { return m_items.cend(); }
    bool operator==(const FieldMessages &other) const { return m_items == other.m_items; }

private:
    QList<Item> m_items;
    QHash<QString, qsizetype> m_index; // field -> place in m_items
};

} // namespace korvid
