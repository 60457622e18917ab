// Gallery of the school dashboard: wide (panels side by side) and narrow (stacked), with a
// longer reply than tst_school's cases, and a school under review in both of its wordings.
#include "clock.h"
#include "screens/school.h"
#include "tst_school_kit.h"
#include "ui/blocks.h"

#include <QJsonArray>
#include <QtTest>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

// One test that saves several dashboard pictures from a single reply object whose body it replaces
// between pages.
class TestGallerySchool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void gallery();

private:
    SchoolDashboardPage *showDashboard(QSize size);

    std::unique_ptr<ScreenFixture> m_fx;
    std::unique_ptr<ServedReply> m_reply;
};

// The reply serves the dashboard path and starts with the approved body; gallery() replaces it
// before each page it shows.
void TestGallerySchool::init()
{
    clock::setNow(QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    m_fx = std::make_unique<ScreenFixture>(Account::ownerWhoTeaches);
    m_reply =
        std::make_unique<ServedReply>(*m_fx, "/api/v1/schools/greenfield/dashboard", approved());
}

void TestGallerySchool::cleanup()
{
    // The reply is dropped before the fixture it was built from, the reverse of their creation.
    m_reply.reset();
    m_fx.reset();
    clock::setNow(std::nullopt);
}

// QTRY_COMPARE returns from the function it sits in on failure, which needs a void function, so it
// runs inside a lambda here; on failure the page is still returned.
SchoolDashboardPage *TestGallerySchool::showDashboard(QSize size)
{
    auto *page = new SchoolDashboardPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page, size);
    [&] { QTRY_COMPARE(page->loader()->state(), Loader::State::ready); }();
    return page;
}

// The dashboard wide (panels side by side) and narrow (stacked), with a longer reply than the
// cases above, and a school under review in both of its wordings.
void TestGallerySchool::gallery()
{
    // Six classes with 18, 21, 24, 27, 30 and 33 students (18 + 3n); the second and fifth have no
    // class teacher.
    QJsonArray classes;
    const char *const names[] = {"JSS 1 Gold", "JSS 1 Blue", "JSS 2 Gold",
                                 "JSS 2 Blue", "JSS 3 Gold", "SS 1 Science"};
    const char *const teachers[] = {"Mrs Ade", "", "Mr Bello", "Mrs Okoro", "", "Dr Musa"};
    for (int n = 0; n < 6; ++n) {
        classes.append(QJsonObject{{u"name"_s, QString::fromLatin1(names[n])},
                                   {u"class_teacher"_s, QString::fromLatin1(teachers[n])},
                                   {u"students"_s, 18 + 3 * n}});
    }
    // Four more figures added to the approved ones; "to_mark" has no value key.
    QJsonArray kpis = approved().value(u"kpis"_s).toArray();
    kpis.append(
        QJsonObject{{u"key"_s, u"teachers"_s}, {u"value"_s, 24}, {u"label"_s, u"Teachers"_s}});
    kpis.append(QJsonObject{{u"key"_s, u"live"_s},
                            {u"value"_s, 9},
                            {u"label"_s, u"Live classes held"_s},
                            {u"note"_s, u"Last 7 days"_s}});
    kpis.append(QJsonObject{{u"key"_s, u"submissions"_s},
                            {u"value"_s, 1840},
                            {u"label"_s, u"Work handed in"_s},
                            {u"note"_s, u"This term"_s}});
    kpis.append(QJsonObject{{u"key"_s, u"to_mark"_s}, {u"label"_s, u"Waiting to be marked"_s}});
    // Starts at 09:50 and runs 40 minutes, so at the pinned 10:00 it is under way until 10:30,
    // joinable.
    QJsonArray live = approved().value(u"live"_s).toArray();
    live.append(QJsonObject{{u"id"_s, 43},
                            {u"school_slug"_s, u"greenfield"_s},
                            {u"title"_s, u"Algebra revision"_s},
                            {u"starts_at"_s, u"2024-01-02T09:50:00"_s},
                            {u"duration_minutes"_s, 40},
                            {u"class"_s, u"JSS 3 Gold"_s},
                            {u"status"_s, u"live"_s},
                            {u"can_join"_s, true}});
    m_reply->set(approved({{u"kpis"_s, kpis}, {u"classes"_s, classes}, {u"live"_s, live}}));
    showDashboard({1280, 820});
    // The same page is saved at three sizes, the first two larger than the 1280 x 820 it was shown
    // at.
    QVERIFY(saveGallery(m_fx->window.get(), u"school-dashboard"_s, {1280, 1900}));
    QVERIFY(saveGallery(m_fx->window.get(), u"school-dashboard-narrow"_s, {900, 3000}));
    QVERIFY(saveGallery(m_fx->window.get(), u"school-dashboard-top"_s, {1280, 820}));

    // A school under review where information was asked for, with the reason to show.
    m_reply->set({{u"pending"_s, true},
                  {u"school"_s, QJsonObject{{u"name"_s, u"Sunrise Montessori School"_s},
                                            {u"status"_s, u"info_requested"_s},
                                            {u"decision_reason"_s,
                                             u"Please upload the fire safety certificate."_s}}}});
    showDashboard({1280, 820});
    QVERIFY(saveGallery(m_fx->window.get(), u"school-pending-info"_s));
    // The plain pending wording, with no reason, shown narrower at 900 x 700.
    m_reply->set({{u"pending"_s, true},
                  {u"school"_s, QJsonObject{{u"name"_s, u"Sunrise Montessori School"_s},
                                            {u"status"_s, u"pending"_s}}}});
    showDashboard({900, 700});
    QVERIFY(saveGallery(m_fx->window.get(), u"school-pending"_s));
}

QTEST_MAIN(TestGallerySchool)
#include "tst_gallery_school.moc"
