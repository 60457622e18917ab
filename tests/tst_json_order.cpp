// The member order of JSON texts: objects at every depth and inside lists, escaped names,
// repeated names, broken and hostile texts, and the ordered field messages.
#include "json_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace korvid;

class TestJsonOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orderByPlace_data();
    void orderByPlace();
    void repeatedNamesKeepTheirFirstPlace();
    void brokenAndHostileTexts();
    void membersFollowTheText();
    void pointers();
    void fieldMessages();
};

void TestJsonOrder::orderByPlace_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QStringList>("keys");
    // The names under "ranges" are not in sorted order: sorted they would be 12m, 30d, 7d, all,
    // while the text gives 7d, 30d, 12m, all.
    const QByteArray overview = R"({"data":{"ranges":{"7d":"Last 7 days","30d":"Last 30 days",
        "12m":"Last 12 months","all":"All time"},"kpis":[{"z":1,"b":2},{"y":1,"a":2}]},
        "meta":{"next":null,"cursor":"c"}})";
    // An empty pointer stands for the top object.
    QTest::newRow("top") << overview << QString() << QStringList{"data", "meta"};
    QTest::newRow("nested, not alphabetical")
        << overview << QStringLiteral("/data/ranges") << QStringList{"7d", "30d", "12m", "all"};
    QTest::newRow("inside a list")
        << overview << QStringLiteral("/data/kpis/1") << QStringList{"y", "a"};
    QTest::newRow("no such place") << overview << QStringLiteral("/data/none") << QStringList{};
    QTest::newRow("a list is no object")
        << overview << QStringLiteral("/data/kpis") << QStringList{};
    QTest::newRow("a text is no object")
        << overview << QStringLiteral("/meta/cursor") << QStringList{};
    QTest::newRow("escaped names")
        << QByteArray(R"({"a\"b":{"\u00e9t\u00e9":1,"a\/b":2,"\ud83d\ude00":3,"x\\y":4}})")
        << QStringLiteral("/a\"b")
        << QStringList{QStringLiteral("été"), QStringLiteral("a/b"), QStringLiteral("😀"),
                       QStringLiteral("x\\y")};
    // In a JSON pointer, ~1 stands for / and ~0 for ~. So /a~1b/c~0d reaches the name c~d inside
    // the name a/b.
    QTest::newRow("names with / and ~ in a pointer")
        << QByteArray(R"({"a/b":{"c~d":{"z":1,"y":2}}})") << QStringLiteral("/a~1b/c~0d")
        << QStringList{"z", "y"};
    // An unknown escape keeps the character after the backslash, whether that is q or the raw
    // control byte.
    QTest::newRow("unknown escapes as the JSON reader takes them")
        << QByteArray("{\"a\\q\":1,\"b\\\x01\":2,\"c\":3}") << QString()
        << QStringList{"aq", QStringLiteral("b\x01"), "c"};
    QTest::newRow("odd spacing") << QByteArray(" {\n\t\"b\" :1 ,\r\n \"a\": [ ] , \"c\":{}} ")
                                 << QString() << QStringList{"b", "a", "c"};
    // Braces and brackets inside string values must not open or close anything. Here "i" holds
    // {"h":"}"}, and only k, j and i are top-level names.
    QTest::newRow("texts that look like structure")
        << QByteArray(R"({"k":"{\"q\":1}","j":"[}","i":{"h":"}"}})") << QString()
        << QStringList{"k", "j", "i"};
}

void TestJsonOrder::orderByPlace()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, pointer);
    QFETCH(QStringList, keys);
    // KeyOrder::of reads the raw text and keys(pointer) gives the member names of the object at
    // that pointer, in the order the text lists them.
    QCOMPARE(KeyOrder::of(json).keys(pointer), keys);
    // Whatever the order, the names are those the JSON reader finds.
    const QJsonValue value = valueAt(QJsonDocument::fromJson(json).object(), pointer);
    if (value.isObject()) {
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(value.toObject().keys(), sorted);
    }
}

void TestJsonOrder::repeatedNamesKeepTheirFirstPlace()
{
    const QByteArray json = R"({"b":1,"a":2,"b":3})";
    // "b" appears twice and is listed once, at its first place.
    QCOMPARE(KeyOrder::of(json).keys(u""), (QStringList{"b", "a"}));
    const OrderedReply reply{QJsonDocument::fromJson(json).object(), KeyOrder::of(json)};
    const auto members = reply.members(u"");
    QCOMPARE(members.size(), 2);
    QCOMPARE(members[0].first, QStringLiteral("b"));
    // The value is the one the JSON reader kept.
    QCOMPARE(members[0].second, QJsonDocument::fromJson(json).object().value("b"));
}

void TestJsonOrder::brokenAndHostileTexts()
{
    // What was read before the fault stays; nothing fails.
    QCOMPARE(KeyOrder::of(R"({"a":1,"b")").keys(u""), QStringList{"a"});
    QCOMPARE(KeyOrder::of(R"({"a":{"x":1,"y")").keys(u"/a"), QStringList{"x"});
    QVERIFY(KeyOrder::of("").keys(u"").isEmpty());
    QVERIFY(KeyOrder::of("42").keys(u"").isEmpty());
    QCOMPARE(KeyOrder::of(R"({"a":"\u12")").keys(u""), QStringList{"a"});
    // The only name never closes, so no name is listed.
    QVERIFY(KeyOrder::of(R"({"a\)").keys(u"").isEmpty());
    // Deep nesting: no recursion, any depth.
    const int depth = 200000;
    QByteArray deep = QByteArray(depth, '[') + "{\"z\":1,\"a\":2}" + QByteArray(depth, ']');
    QString pointer;
    // One "/0" per opening bracket walks down to the object at the bottom.
    for (int n = 0; n < depth; ++n)
        pointer += QStringLiteral("/0");
    QCOMPARE(KeyOrder::of(deep).keys(pointer), (QStringList{"z", "a"}));
    // Only opening braces, so no name is ever finished and the list stays empty.
    QVERIFY(KeyOrder::of(QByteArray(depth, '{')).keys(u"").isEmpty());
    // Many members in one object: each read once.
    QByteArray wide = "{";
    for (int n = 0; n < 100000; ++n)
        wide += (n ? ",\"k" : "\"k") + QByteArray::number(n) + "\":0";
    wide += "}";
    // Exactly 100000 names means no member was dropped or counted twice.
    QCOMPARE(KeyOrder::of(wide).keys(u"").size(), 100000);
}

void TestJsonOrder::membersFollowTheText()
{
    const QByteArray json =
        R"({"data":{"reasons":{"sick":"Ill","travel":"Away","other":"Other"}}})";
    // members() follows the text: sick, travel, other. The reader's sorted order would be other,
    // sick, travel.
    const OrderedReply reply{QJsonDocument::fromJson(json).object(), KeyOrder::of(json)};
    QStringList labels;
    for (const auto &[key, label] : reply.members(u"/data/reasons"))
        labels << key + u'=' + label.toString();
    QCOMPARE(labels, (QStringList{"sick=Ill", "travel=Away", "other=Other"}));
    QVERIFY(reply.members(u"/data/none").isEmpty());
    QCOMPARE(reply.data().toObject().size(), 1);
    // Members the order does not know come after, in the reader's order.
    const auto all = orderedMembers(QJsonObject{{"a", 1}, {"b", 2}, {"c", 3}}, {"c", "x"});
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].first, QStringLiteral("c"));
    QCOMPARE(all[1].first, QStringLiteral("a"));
}

void TestJsonOrder::pointers()
{
    // Each segment is escaped (/ to ~1, ~ to ~0) and joined behind leading slashes.
    QCOMPARE(jsonPointer({"data", "a/b", "c~d"}), QStringLiteral("/data/a~1b/c~0d"));
    const QJsonObject top = QJsonDocument::fromJson(R"({"l":[{"x":1}],"a/b":2})").object();
    QCOMPARE(valueAt(top, u"/l/0/x"), QJsonValue(1));
    QCOMPARE(valueAt(top, u"/a~1b"), QJsonValue(2));
    // An index past the end, a negative index, and a pointer without a leading slash each give an
    // undefined value.
    QVERIFY(valueAt(top, u"/l/1").isUndefined());
    QVERIFY(valueAt(top, u"/l/-1").isUndefined());
    QVERIFY(valueAt(top, u"no-slash").isUndefined());
}

void TestJsonOrder::fieldMessages()
{
    FieldMessages fields;
    fields.insert("zeta", "Too short.");
    fields.insert("alpha", "Required.");
    fields.insert("mid", "Too short.");
    // Inserting "zeta" again replaces its message but leaves it first among the fields.
    fields.insert("zeta", "Taken."); // replaced in its place
    QCOMPARE(fields.fields(), (QStringList{"zeta", "alpha", "mid"}));
    QCOMPARE(fields.value("zeta"), QStringLiteral("Taken."));
    QCOMPARE(fields.value("none"), QString());
    // Messages come in field order, so the replaced "Taken." leads.
    QCOMPARE(fields.distinctMessages(), (QStringList{"Taken.", "Required.", "Too short."}));
    // toMap orders by name, so "alpha" comes first rather than "zeta".
    QCOMPARE(fields.toMap().firstKey(), QStringLiteral("alpha"));
    QVERIFY(fields ==
            (FieldMessages{{"zeta", "Taken."}, {"alpha", "Required."}, {"mid", "Too short."}}));
    // Equality depends on order: the same pairs in another order compare unequal.
    QVERIFY(!(fields ==
              (FieldMessages{{"alpha", "Required."}, {"zeta", "Taken."}, {"mid", "Too short."}})));
    fields.clear();
    QVERIFY(fields.isEmpty() && !fields.contains("zeta"));
}

QTEST_MAIN(TestJsonOrder)
#include "tst_json_order.moc"
