// Renders the tests and exams screens with fixture data served by a loopback server and saves
// PNGs into KORVID_GALLERY_DIR (skipped when it is not set): the list, the exam page in each of
// its states, the timed screen with and without free navigation, with more and less than two
// minutes left and while handing in, and the marked answers.
#include "async.h"
#include "clock.h"
#include "json_kit.h"
#include "screen_fixture.h"
#include "screens/exams.h"

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// Pinned by init() before every test, this falls between the default exam's opens_at (2031-03-03
// 08:00) and closes_at (2031-03-06 17:00), so that record is open now; in list(), entry 11 opens
// later (2031-03-10) and entries 12 to 14 closed earlier in February.
const QDateTime fixedNow(QDate(2031, 3, 4), QTime(10, 0));

// Base record for exam 9, the id every route in serve() answers for; tests build their variants by
// passing only the changed keys in `extra`, such as id 10 and a 40-minute duration in list().
QJsonObject exam(const QJsonObject &extra = {})
{
    return with(
        {{u"id"_s, 9},
         {u"title"_s, u"Mathematics weekly test 6"_s},
         {u"class"_s, u"JSS 3 Gold"_s},
         {u"subject"_s, u"Mathematics"_s},
         {u"kind"_s, u"test"_s},
         {u"duration_minutes"_s, 15},
         {u"opens_at"_s, u"2031-03-03T08:00:00"_s},
         {u"closes_at"_s, u"2031-03-06T17:00:00"_s},
         {u"window_open"_s, true},
         {u"in_progress"_s, false},
         {u"attempts_used"_s, 0},
         {u"max_attempts"_s, 2},
         {u"pass_mark"_s, 50},
         {u"free_navigation"_s, true},
         {u"instructions"_s, u"Answer all five questions. You may use a calculator. You can go "
                             "back and change your answers until you hand in."_s}},
        extra);
}

// Option ids run on from `firstId`, one per label: four labels from 11 give ids 11 to 14, so
// question 1's answer 11 is the first label, "2 and 3".
QJsonArray options(const QStringList &labels, int firstId)
{
    QJsonArray out;
    for (int n = 0; n < labels.size(); ++n)
        out.append(QJsonObject{{u"id"_s, firstId + n}, {u"label"_s, labels[n]}});
    return out;
}

// One question of each type, in id order 1 to 5; questions 3 and 5 carry a null answer, so at
// index 2 question 3 is the first without an answer, which takingOneWayShortTime checks, and
// question 2's answer {22, 24} picks "23" and "29".
QJsonArray questions()
{
    return {
        QJsonObject{{u"id"_s, 1},
                    {u"type"_s, u"single"_s},
                    {u"prompt"_s, u"What are the roots of x² − 5x + 6 = 0?"_s},
                    {u"marks"_s, 2},
                    {u"options"_s,
                     options({u"2 and 3"_s, u"−2 and −3"_s, u"1 and 6"_s, u"−1 and 6"_s}, 11)},
                    {u"answer"_s, 11}},
        QJsonObject{{u"id"_s, 2},
                    {u"type"_s, u"multiple"_s},
                    {u"prompt"_s, u"Which of these are prime numbers?"_s},
                    {u"marks"_s, 2},
                    {u"options"_s, options({u"21"_s, u"23"_s, u"27"_s, u"29"_s}, 21)},
                    {u"answer"_s, QJsonArray{22, 24}}},
        QJsonObject{{u"id"_s, 3},
                    {u"type"_s, u"true_false"_s},
                    {u"prompt"_s, u"The sum of the angles in a triangle is 180°."_s},
                    {u"marks"_s, 1},
                    {u"options"_s, options({u"True"_s, u"False"_s}, 31)},
                    {u"answer"_s, QJsonValue::Null}},
        QJsonObject{{u"id"_s, 4},
                    {u"type"_s, u"short_text"_s},
                    {u"prompt"_s, u"Write 0.375 as a fraction in its lowest terms."_s},
                    {u"marks"_s, 2},
                    {u"options"_s, QJsonArray{}},
                    {u"answer"_s, u"3/8"_s}},
        QJsonObject{{u"id"_s, 5},
                    {u"type"_s, u"essay"_s},
                    {u"prompt"_s, u"Explain, step by step, how you would simplify 3(2x − 4) − "
                                  "2(x − 5)."_s},
                    {u"marks"_s, 3},
                    {u"options"_s, QJsonArray{}},
                    {u"answer"_s, QJsonValue::Null}},
    };
}

} // namespace

// Each slot saves one or more gallery pictures; the byte arrays and flags below are what the
// loopback server's handlers send back, so a test changes a reply by assigning to them before the
// page asks.
class TestGalleryExams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void list();
    void detail_data();
    void detail();
    void takingFree();
    void takingOneWayShortTime();
    void takingFinishing();
    void takingFailed();
    void review();

private:
    void serve();
    TakeExamPage *take(const QJsonObject &attempt);
    void save(const QString &name, QSize size);

    // Recreated in init() for every test, so each test starts with a fresh window, session and
    // server.
    std::unique_ptr<ScreenFixture> m_fx;
    // Taken by the server handlers around their reads of the reply fields and the hold flag.
    std::mutex m_mutex;
    QByteArray m_list;
    QByteArray m_detail;
    QByteArray m_start;
    // Status sent with m_start; takingFailed sets 422 and init() puts it back to 200.
    int m_startStatus = 200;
    QByteArray m_review;
    // When set, the submit handler goes through the fixture's gate, so takingFinishing can hold
    // the hand-in open.
    bool m_holdSubmit = false;
};

// Skipping here skips every test, so nothing renders or saves when the gallery directory is unset.
void TestGalleryExams::initTestCase()
{
    if (galleryDir().isEmpty())
        QSKIP("KORVID_GALLERY_DIR is not set");
    QVERIFY(QDir().mkpath(galleryDir()));
    // The pointer rests outside the window: no back button drawn as hovered.
    QCursor::setPos(-100, -100);
}

// The clock is pinned before the fixture and pages exist, and serve() must follow the fixture
// because it registers routes on that fixture's server.
void TestGalleryExams::init()
{
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learner);
    // Reset because takingFailed and takingFinishing change these, and the same object runs every
    // test.
    m_startStatus = 200;
    m_holdSubmit = false;
    serve();
}

// The fixture goes first, so nothing left in it reads the pinned clock after it is released.
void TestGalleryExams::cleanup()
{
    m_fx.reset();
    clock::setNow(std::nullopt);
}

// Registers the routes for exam 9 at school "greenfield" on the fixture's server.
void TestGalleryExams::serve()
{
    auto &http = m_fx->server.http();
    // Makes a handler that holds pointers to a member body and status, so each request sends
    // whatever the test last assigned; a null status means 200.
    auto answer = [this](QByteArray *body, int *status) {
        return [this, body, status](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            FakeServer::json(res, status ? *status : 200, *body);
        };
    };
    http.Get("/api/v1/schools/greenfield/exams", answer(&m_list, nullptr));
    http.Get("/api/v1/schools/greenfield/exams/9", answer(&m_detail, nullptr));
    http.Get("/api/v1/schools/greenfield/exams/9/attempts/77/review", answer(&m_review, nullptr));
    http.Post("/api/v1/schools/greenfield/exams/9/start", answer(&m_start, &m_startStatus));
    // Every saved answer is acknowledged with 1500 seconds, 25 minutes, left;
    // takingOneWayShortTime relies on this to show the timer after an answer.
    http.Post("/api/v1/schools/greenfield/exams/9/answer",
              [](const httplib::Request &, httplib::Response &res) {
                  FakeServer::data(res, R"({"saved":true,"seconds_left":1500})");
              });
    http.Post("/api/v1/schools/greenfield/exams/9/submit",
              [this](const httplib::Request &, httplib::Response &res) {
                  // The flag is copied under the lock and the lock released before the gate, so
                  // the other handlers are not kept waiting on m_mutex while this reply is held.
                  bool hold = false;
                  {
                      std::lock_guard lock(m_mutex);
                      hold = m_holdSubmit;
                  }
                  if (hold)
                      m_fx->server.gate.pass();
                  FakeServer::data(res, "{}");
              });
}

// Saves as "exams_" + name at `size`, after a short wait so queued layout and painting are done.
void TestGalleryExams::save(const QString &name, QSize size)
{
    m_fx->window->resize(size);
    QTest::qWait(50); // queued layout requests and first paints
    QVERIFY(saveGallery(m_fx->window.get(), u"exams_"_s + name, size));
}

// Shows a plain base widget, then opens the timed page for exam 9 with `attempt` as the start
// reply, and waits until the page has left its starting phase.
TakeExamPage *TestGalleryExams::take(const QJsonObject &attempt)
{
    m_start = dataOf(attempt);
    m_fx->show(new QWidget, {1200, 860});
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, u"greenfield"_s, exam());
    // A timeout only warns and the page is still returned, so the caller's own checks report the
    // failure.
    if (!QTest::qWaitFor([page] { return page->phase() != TakeExamPage::Phase::starting; }))
        qWarning("the attempt did not start");
    return page;
}

// Six records cover one exam in progress, a single-attempt exam, one not yet open, a released
// result of 87.5%, one waiting for marking and one closed without a result; then an empty reply
// gives the empty list.
void TestGalleryExams::list()
{
    m_list = dataOf(QJsonArray{
        exam({{u"in_progress"_s, true}, {u"attempts_used"_s, 1}}),
        exam({{u"id"_s, 10},
              {u"kind"_s, u"exam"_s},
              {u"title"_s, u"Basic Science mid-term examination"_s},
              {u"subject"_s, u"Basic Science"_s},
              {u"duration_minutes"_s, 40},
              {u"max_attempts"_s, 1}}),
        exam({{u"id"_s, 11},
              {u"kind"_s, u"exam"_s},
              {u"title"_s, u"First term examination: Mathematics"_s},
              {u"duration_minutes"_s, 60},
              {u"window_open"_s, false},
              {u"opens_at"_s, u"2031-03-10T09:00:00"_s},
              {u"closes_at"_s, u"2031-03-10T12:00:00"_s}}),
        exam({{u"id"_s, 12},
              {u"title"_s, u"Comprehension test: The Drummer Boy"_s},
              {u"subject"_s, u"English Language"_s},
              {u"window_open"_s, false},
              {u"closes_at"_s, u"2031-02-27T17:00:00"_s},
              {u"result"_s, QJsonObject{{u"percent"_s, 87.5}}}}),
        exam({{u"id"_s, 13},
              {u"title"_s, u"Civic education test 2"_s},
              {u"subject"_s, u"Civic Education"_s},
              {u"window_open"_s, false},
              {u"closes_at"_s, u"2031-02-22T17:00:00"_s},
              {u"result"_s, QJsonObject{{u"waiting"_s, u"Your teacher is marking."_s}}}}),
        exam({{u"id"_s, 14},
              {u"title"_s, u"Social studies quiz 3"_s},
              {u"subject"_s, u"Social Studies"_s},
              {u"window_open"_s, false},
              {u"closes_at"_s, u"2031-02-14T17:00:00"_s}}),
    });
    auto *page = new ExamsPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page, {1100, 900});
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    save(u"list"_s, {1100, 900});
    // A new ExamsPage is needed for the empty picture; it asks again and the handler sends this
    // new body.
    m_list = dataOf(QJsonArray{});
    m_fx->show(page = new ExamsPage(m_fx->session, u"greenfield"_s), {1100, 520});
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    save(u"list_empty"_s, {1100, 520});
}

// Each row is the record for exam 9 as the detail page receives it; the row name becomes part of
// the file name.
void TestGalleryExams::detail_data()
{
    QTest::addColumn<QJsonObject>("record");
    // A score of 7 out of 10, 70%, above the default pass mark of 50, with the marked answers on
    // offer for attempt 77.
    const QJsonObject released{{u"score"_s, 7},
                               {u"max_score"_s, 10},
                               {u"percent"_s, 70},
                               {u"answers_available"_s, true},
                               {u"attempt_id"_s, 77}};
    QTest::newRow("start") << exam();
    QTest::newRow("carry_on") << exam({{u"in_progress"_s, true}, {u"attempts_used"_s, 1}});
    QTest::newRow("released") << exam({{u"attempts_used"_s, 1}, {u"result"_s, released}});
    // Both attempts are used (2 of 2), there is no pass mark and the result is still being marked.
    QTest::newRow("waiting") << exam(
        {{u"kind"_s, u"exam"_s},
         {u"title"_s, u"Basic Science mid-term examination"_s},
         {u"free_navigation"_s, false},
         {u"pass_mark"_s, QJsonValue::Null},
         {u"attempts_used"_s, 2},
         {u"result"_s, QJsonObject{{u"waiting"_s, u"Your teacher is marking the written answers. "
                                                  "The result will show here when it is "
                                                  "released."_s}}}});
    // Closed on 2031-03-01, before the pinned date, with no instructions to show.
    QTest::newRow("closed") << exam({{u"window_open"_s, false},
                                     {u"instructions"_s, u""_s},
                                     {u"closes_at"_s, u"2031-03-01T17:00:00"_s}});
}

void TestGalleryExams::detail()
{
    QFETCH(QJsonObject, record);
    m_detail = dataOf(record);
    auto *list = new ExamsPage(m_fx->session, u"greenfield"_s);
    // The list underneath gets an empty reply; only the detail opened from it is photographed.
    m_list = dataOf(QJsonArray{});
    m_fx->show(list, {1000, 900});
    // Opening exam 9 from the list is what pushes the page named "exam-page", which loads from
    // m_detail.
    list->open(9);
    auto *page = m_fx->find<ExamPage>(u"exam-page"_s);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    save(u"detail_"_s + QString::fromLatin1(QTest::currentDataTag()), {1000, 900});
}

// 754 seconds is 12 min 34 s, more than two minutes, with free navigation, so any question can be
// reached with goTo().
void TestGalleryExams::takingFree()
{
    TakeExamPage *page = take(QJsonObject{
        {u"questions"_s, questions()}, {u"seconds_left"_s, 754}, {u"free_navigation"_s, true}});
    QVERIFY(page);
    save(u"taking_free_single"_s, {1200, 860});
    page->goTo(1);
    save(u"taking_free_multiple"_s, {1200, 860});
    // Index 4 is question 5, the essay, whose text area is named after its question id:
    // "answer-5".
    page->goTo(4);
    auto *area = m_fx->find<QPlainTextEdit>(u"answer-5"_s);
    // Typed with the keyboard's own hyphen: the test keyboard has no minus sign.
    QTest::keyClicks(area, u"First multiply out: 6x - 12 - 2x + 10. Then collect like terms: "
                           "4x - 2."_s);
    save(u"taking_free_essay"_s, {1200, 860});
}

// 95 seconds is 1 min 35 s, under two minutes, and without free navigation the page starts at the
// first unanswered question.
void TestGalleryExams::takingOneWayShortTime()
{
    TakeExamPage *page = take(QJsonObject{
        {u"questions"_s, questions()}, {u"seconds_left"_s, 95}, {u"free_navigation"_s, false}});
    QVERIFY(page);
    QCOMPARE(page->current(), 2); // the first without an answer
    save(u"taking_one_way_under_2_minutes"_s, {1200, 760});
    page->tick();
    // Id 31 is "True" of question 3, as options() numbers that question's choices from 31.
    QTest::mouseClick(m_fx->find(u"choice-31"_s), Qt::LeftButton);
    QTRY_VERIFY(page->answers().contains(3));
    // next() is not awaited here; the test waits below for the page to move to index 3, the
    // short-text question.
    detach(page->next());
    QTRY_COMPARE(page->current(), 3);
    page->tick(); // the saved answer's reply gave 25 minutes
    save(u"taking_one_way_short_text"_s, {1200, 760});
}

// The gate is closed before the hand-in is confirmed, so the submit reply stays held while the
// finishing state is saved.
void TestGalleryExams::takingFinishing()
{
    TakeExamPage *page = take(QJsonObject{
        {u"questions"_s, questions()}, {u"seconds_left"_s, 1500}, {u"free_navigation"_s, true}});
    QVERIFY(page);
    page->goTo(4);
    m_holdSubmit = true;
    m_fx->server.gate.close();
    QTest::mouseClick(m_fx->find(u"finish-exam"_s), Qt::LeftButton);
    // A QPointer, because the card may be destroyed once the question is answered, and the check
    // below must then see null.
    QPointer<QWidget> card;
    QTRY_VERIFY((card = m_fx->find(u"modal-card"_s)) && card->isVisible());
    save(u"taking_hand_in_question"_s, {1200, 860});
    QTest::mouseClick(card->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QTRY_VERIFY(!card || !card->isVisible()); // the question goes once answered
    save(u"taking_finishing"_s, {1200, 860});
    // Lets the held reply through before cleanup() destroys the fixture.
    m_fx->server.gate.open();
}

void TestGalleryExams::takingFailed()
{
    // A 422 with an error body makes the start fail; the body is the raw error, not wrapped with
    // dataOf().
    m_startStatus = 422;
    m_start =
        R"({"error":{"code":"no_attempts","message":"You have used all your attempts at this test."}})";
    m_fx->show(new QWidget, {1000, 600});
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, u"greenfield"_s, exam());
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::failed);
    save(u"taking_failed"_s, {1000, 600});
}

void TestGalleryExams::review()
{
    // Ids 21 to 24 with 22 and 24 correct; the learner's answer {21, 22} has one right and one
    // wrong, hence 1 mark of 2 below.
    const QJsonArray choices{
        QJsonObject{{u"id"_s, 21}, {u"label"_s, u"21"_s}, {u"correct"_s, false}},
        QJsonObject{{u"id"_s, 22}, {u"label"_s, u"23"_s}, {u"correct"_s, true}},
        QJsonObject{{u"id"_s, 23}, {u"label"_s, u"27"_s}, {u"correct"_s, false}},
        QJsonObject{{u"id"_s, 24}, {u"label"_s, u"29"_s}, {u"correct"_s, true}}};
    // Four marked questions: multiple choice, short text, an essay with teacher feedback and no
    // correct flag, and an empty short answer with two accepted answers.
    m_review = dataOf(QJsonObject{
        {u"score"_s, 6.5},
        {u"max_score"_s, 10},
        {u"percent"_s, 65},
        {u"questions"_s,
         QJsonArray{
             QJsonObject{{u"prompt"_s, u"Which of these are prime numbers?"_s},
                         {u"marks"_s, 2},
                         {u"marks_awarded"_s, 1},
                         {u"correct"_s, false},
                         {u"options"_s, choices},
                         {u"your_answer"_s, QJsonArray{21, 22}},
                         {u"explanation"_s, u"23 and 29 have no divisors but 1 and themselves."_s}},
             QJsonObject{{u"prompt"_s, u"Write 0.375 as a fraction in its lowest terms."_s},
                         {u"marks"_s, 2},
                         {u"marks_awarded"_s, 2},
                         {u"correct"_s, true},
                         {u"options"_s, QJsonArray{}},
                         {u"your_answer"_s, u"3/8"_s},
                         {u"accepted_answers"_s, QJsonArray{u"3/8"_s}},
                         {u"explanation"_s, u"0.375 = 375/1000 = 3/8."_s}},
             QJsonObject{{u"prompt"_s, u"Explain, step by step, how you would simplify "
                                       "3(2x − 4) − 2(x − 5)."_s},
                         {u"marks"_s, 3},
                         {u"marks_awarded"_s, 2.5},
                         {u"options"_s, QJsonArray{}},
                         {u"your_answer"_s, u"Multiply out, then collect like terms: 4x − 2."_s},
                         {u"feedback"_s, u"Good. Show the multiplying out on its own line."_s}},
             QJsonObject{{u"prompt"_s, u"Name one unit of length."_s},
                         {u"marks"_s, 1},
                         {u"marks_awarded"_s, 0},
                         {u"correct"_s, false},
                         {u"your_answer"_s, u""_s},
                         {u"accepted_answers"_s, QJsonArray{u"metre"_s, u"centimetre"_s}}}}}});
    m_fx->show(new QWidget, {1000, 1400});
    // Exam 9, attempt 77 match the review route in serve().
    m_fx->stack()->push(new ExamReviewPage(m_fx->session, u"greenfield"_s, 9, 77),
                        ExamReviewPage::appBarTitle);
    auto *page = m_fx->find<ExamReviewPage>(u"exam-review-page"_s);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    save(u"review"_s, {1000, 1400});
}

QTEST_MAIN(TestGalleryExams)
#include "tst_gallery_exams.moc"
