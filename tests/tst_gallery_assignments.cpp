// Renders the assignment list, the assignment page in each of its states and the hand-in
// form with errors, served by a loopback server, and saves PNGs into KORVID_GALLERY_DIR
// (nothing is saved when it is not set). Run with QT_SCALE_FACTOR=1.5 to see them at 150 %.
#include "api.h"
#include "brand.h"
#include "fake_server.h"
#include "json_kit.h"
#include "screen_fixture.h"
#include "screens/assignments.h"
#include "screens/assignments/file_chips.h"
#include "screens/assignments/hand_in_form.h"
#include "session.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/navigation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <mutex>

using namespace korvid;
using korvid::test::compact;
using korvid::test::FakeServer;
using namespace Qt::StringLiterals;

namespace {

// Builds one attachment entry whose url is derived from the id, so file(11, …) gets
// "/api/v1/files/11".
QJsonObject file(int id, const QString &name, int size)
{
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"size"_s, size},
            {u"url"_s, u"/api/v1/files/%1"_s.arg(id)}};
}

// Builds one row of the list response; an empty `due` or `score` leaves that key out entirely
// instead of sending an empty string, which is how row 3 gets no due date and row 8 gets no due
// date or score.
QJsonObject listed(int id, const QString &title, const QString &klass, const QString &subject,
                   const QString &due, const QString &state, const QString &label,
                   const QString &score = {})
{
    QJsonObject r{{u"id"_s, id},           {u"title"_s, title}, {u"class"_s, klass},
                  {u"subject"_s, subject}, {u"state"_s, state}, {u"state_label"_s, label}};
    if (!due.isEmpty())
        r.insert(u"due_at"_s, due);
    if (!score.isEmpty())
        r.insert(u"score"_s, score);
    return r;
}

// Builds the detail response for assignment 7, the only id the fake server answers for. Each key
// in `extra` is inserted over the base object, and QJsonObject::insert replaces an existing key,
// so {"open": false} turns the base's true into false.
QJsonObject assignment(QJsonObject extra = {})
{
    QJsonObject r{
        {u"id"_s, 7},
        {u"title"_s, u"Plant and animal cells"_s},
        {u"instructions"_s,
         u"Draw a plant cell and an animal cell side by side and label every part you can "
         "name. Underneath, write a short paragraph on what the two have in common and where "
         "they differ.\n\nUse the worksheet for the list of parts."_s},
        {u"due_at"_s, u"2031-01-10T09:00:00"_s},
        {u"max_score"_s, 20},
        {u"allow_late"_s, true},
        {u"open"_s, true},
        {u"status"_s, u"published"_s},
        {u"files"_s, QJsonArray{file(1, u"Cells worksheet.pdf"_s, 384298),
                                file(2, u"Microscope photos.zip"_s, 5516582)}},
        {u"submission_type"_s, u"both"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Builds the learner's own hand-in for nesting under "submission". The base is a first, on-time,
// unmarked revision that can still be changed, and keys in `extra` replace the base ones just as
// in assignment().
QJsonObject submission(QJsonObject extra = {})
{
    QJsonObject r{
        {u"submitted_at"_s, u"2031-01-08T15:05:00"_s},
        {u"late"_s, false},
        {u"revision"_s, 1},
        {u"marked"_s, false},
        {u"body"_s, u"Both cells have a nucleus, a membrane and mitochondria. Only the plant "
                    "cell has a wall, chloroplasts and a large vacuole."_s},
        {u"files"_s,
         QJsonArray{file(11, u"cells-drawing.jpg"_s, 1948213), file(12, u"notes.docx"_s, 20480)}},
        {u"feedback"_s, u""_s},
        {u"can_change"_s, true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace

// QtTest runs init before and cleanup after every slot, so each screenshot gets a fresh fixture,
// fresh server routes and fresh default responses.
class TestGalleryAssignments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void list();
    void listEmpty();
    void detailOpen();
    void detailHandedIn();
    void detailMarked();
    void detailMarkedUnreleased();
    void detailClosed();
    void detailDeadlinePassed();
    void formWithErrors();
    void formFileOnlyNarrow();

private:
    // Shows the list in a page stack in a window of `size`, and opens the assignment when
    // `open` is set; runs `prepare` and saves the window.
    void shoot(const QString &name, QSize size, bool open,
               const std::function<void()> &prepare = {});
    // Looks up a widget of type T by object name through the fixture, so the test can drive
    // controls the screen builds itself.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return m_fx->find<T>(name);
    }

    // Recreated in init and dropped in cleanup, so no window, session or server outlives one test.
    std::unique_ptr<test::ScreenFixture> m_fx;
    // Taken by each server handler while it reads the response fields below.
    std::mutex m_mutex;
    // Body served for the list route; tests replace it before calling shoot.
    QByteArray m_list;
    // Body served for the detail route of assignment 7.
    QByteArray m_detail;
    // Body and status returned for hand-in posts; only formWithErrors changes them from an empty
    // success.
    QByteArray m_submit;
    int m_submitStatus = 200;
};

void TestGalleryAssignments::init()
{
    // Signs in as a learner, the account kind that sees the hand-in form.
    m_fx = std::make_unique<test::ScreenFixture>(test::Account::learner);
    // Resets every response to its default, so listEmpty needs no setup of its own and no test
    // sees values a previous test left behind.
    m_list = compact(QJsonArray{});
    m_detail = compact(assignment());
    m_submit = R"({"data":{}})";
    m_submitStatus = 200;
    // The handlers capture `this` and read the fields when each request arrives, not when the
    // route is registered, so a test only has to assign them before shoot.
    auto &http = m_fx->server.http();
    http.Get("/api/v1/schools/greenfield/assignments",
             [this](const httplib::Request &, httplib::Response &res) {
                 std::lock_guard lock(m_mutex);
                 // The list and detail routes answer through FakeServer::data, while the submit
                 // route uses FakeServer::json with an explicit status so a test can return 422.
                 FakeServer::data(res, m_list);
             });
    http.Get("/api/v1/schools/greenfield/assignments/7",
             [this](const httplib::Request &, httplib::Response &res) {
                 std::lock_guard lock(m_mutex);
                 FakeServer::data(res, m_detail);
             });
    http.Post("/api/v1/schools/greenfield/assignments/7/submit",
              [this](const httplib::Request &, httplib::Response &res) {
                  std::lock_guard lock(m_mutex);
                  FakeServer::json(res, m_submitStatus, m_submit);
              });
}

void TestGalleryAssignments::cleanup()
{
    m_fx.reset();
}

void TestGalleryAssignments::shoot(const QString &name, QSize size, bool open,
                                   const std::function<void()> &prepare)
{
    // The program's window paints the page background behind the pages.
    m_fx->window->setObjectName(u"korvid-root"_s);
    m_fx->window->setAutoFillBackground(true);
    // The school slug "greenfield" must match the one in the registered route paths, or the page's
    // loads get no answer.
    auto *page = new AssignmentsPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page, size);
    // QTRY_COMPARE keeps the event loop running and retries until the list has loaded or the
    // timeout fails the test.
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    if (open) {
        // Id 7 is the only detail route served.
        page->open(7);
        auto *detail = find<AssignmentPage>(u"assignment-page"_s);
        // A failed QVERIFY returns from shoot, so neither `prepare` nor the save runs.
        QVERIFY(detail);
        QTRY_COMPARE(detail->loader()->state(), Loader::State::ready);
    }
    if (prepare)
        prepare();
    // Lets the fixture finish pending layout and painting before the window is checked and
    // grabbed.
    m_fx->settle();
    // Fails the shot if the window could not keep the requested size, for example when the
    // content's minimum size is larger.
    QCOMPARE(m_fx->window->size(), size);
    // Saved under a prefixed name, e.g. "list" becomes "assignments_list".
    QVERIFY(test::saveGallery(m_fx->window.get(), u"assignments_%1"_s.arg(name)));
}

void TestGalleryAssignments::list()
{
    // One row for each state the list can show, including rows without a due date, without a class
    // and subject, and with a score.
    m_list = compact(QJsonArray{
        listed(1, u"Fractions worksheet"_s, u"7B"_s, u"Mathematics"_s, u"2031-01-09T09:00:00"_s,
               u"due"_s, u"Due"_s),
        listed(2, u"Book review: a story that surprised you"_s, u"7B"_s, u"English"_s,
               u"2031-01-02T17:00:00"_s, u"missing"_s, u"Overdue"_s),
        listed(3, u"Plant and animal cells"_s, u"7B"_s, u"Science"_s, {}, u"due"_s, u"Due"_s),
        listed(4, u"Volcano poster"_s, u"7B"_s, u"Geography"_s, u"2030-12-14T09:00:00"_s,
               u"graded"_s, u"Marked"_s, u"18/20"_s),
        listed(5, u"Spelling test corrections"_s, u"7B"_s, u"English"_s, u"2030-12-12T09:00:00"_s,
               u"submitted"_s, u"Handed in"_s),
        listed(6, u"Lab safety quiz"_s, u"7B"_s, u"Science"_s, u"2030-12-05T09:00:00"_s, u"late"_s,
               u"Handed in late"_s),
        listed(7, u"Timeline of the Romans"_s, u"7B"_s, u"History"_s, u"2030-11-28T09:00:00"_s,
               u"missing"_s, u"Missing"_s),
        listed(8, u"Class trip form"_s, {}, {}, {}, u"excused"_s, u"Excused"_s),
    });
    // List only; the assignment is not opened.
    shoot(u"list"_s, {1100, 900}, false);
}

void TestGalleryAssignments::listEmpty()
{
    // m_list is still the empty array set in init, which gives the empty list.
    shoot(u"list_empty"_s, {1100, 520}, false);
}

void TestGalleryAssignments::detailOpen()
{
    // Types an answer into the body field so the shot shows a filled-in form.
    shoot(u"detail_open"_s, {1100, 1100}, true, [this] {
        auto *editor = find<QPlainTextEdit>(u"hand-in-body"_s);
        editor->setPlainText(u"Both cells have a nucleus and a membrane."_s);
    });
}

void TestGalleryAssignments::detailHandedIn()
{
    // A hand-in that was late and is on its third revision.
    m_detail = compact(
        assignment({{u"submission"_s, submission({{u"late"_s, true}, {u"revision"_s, 3}})}}));
    // Queues files for the fake picker to return on the next pick, one of them with a very long
    // name; the byte arrays only fix the sizes (2100000, 640 and 90000 bytes).
    m_fx->platform.picker->many.append(
        {PickedFile{u"cells-drawing-v2.jpg"_s, QByteArray(2100000, 'x')},
         PickedFile{u"labels.txt"_s, QByteArray(640, 'x')},
         PickedFile{u"A very long file name that somebody typed out in full to describe every "
                    "detail of the drawing, version 2 final final.png"_s,
                    QByteArray(90000, 'x')}});
    shoot(u"detail_handed_in"_s, {1100, 1500}, true, [this] {
        auto *chips = find<FileChips>(u"handed-in-files"_s);
        // Clicks the delete control of the first handed-in file chip, then adds the queued files
        // and waits until at least one picked file is shown.
        QTest::mouseClick(chips->chips().first()->deleteControl(), Qt::LeftButton);
        QTest::mouseClick(find<QPushButton>(u"add-files"_s), Qt::LeftButton);
        QTRY_VERIFY(find<QWidget>(u"picked-file"_s));
    });
}

void TestGalleryAssignments::detailMarked()
{
    // A closed assignment whose hand-in is marked, with a score and feedback, and can no longer be
    // changed.
    m_detail = compact(assignment(
        {{u"open"_s, false},
         {u"status"_s, u"closed"_s},
         {u"submission"_s,
          submission({{u"revision"_s, 2},
                      {u"marked"_s, true},
                      {u"score"_s, u"18/20"_s},
                      {u"can_change"_s, false},
                      {u"feedback"_s, u"Clear drawings and every part labelled. Next time, "
                                      "say what the cell wall is for."_s}})}}));
    shoot(u"detail_marked"_s, {1100, 1000}, true);
}

void TestGalleryAssignments::detailMarkedUnreleased()
{
    // Marked and locked, but with no score or feedback keys and no files.
    m_detail = compact(assignment({{u"open"_s, false},
                                   {u"submission"_s, submission({{u"marked"_s, true},
                                                                 {u"can_change"_s, false},
                                                                 {u"files"_s, QJsonArray{}}})}}));
    shoot(u"detail_marked_unreleased"_s, {1100, 860}, true);
}

void TestGalleryAssignments::detailClosed()
{
    // Closed and stripped down: empty instructions, no files, and null due date and maximum score.
    m_detail = compact(assignment({{u"open"_s, false},
                                   {u"status"_s, u"closed"_s},
                                   {u"instructions"_s, u""_s},
                                   {u"files"_s, QJsonArray{}},
                                   {u"due_at"_s, QJsonValue::Null},
                                   {u"max_score"_s, QJsonValue::Null},
                                   {u"allow_late"_s, false}}));
    shoot(u"detail_closed"_s, {1100, 620}, true);
}

void TestGalleryAssignments::detailDeadlinePassed()
{
    // Not open and no late hand-ins allowed, while the status stays "published" and the due date
    // stays set.
    m_detail = compact(assignment({{u"open"_s, false}, {u"allow_late"_s, false}}));
    shoot(u"detail_deadline_passed"_s, {1100, 760}, true);
}

void TestGalleryAssignments::formWithErrors()
{
    // The hand-in post is answered with 422 and field errors for "body", "work" and "work.0".
    m_submitStatus = 422;
    m_submit = R"({"error":{"code":"invalid","message":"Check your work.","fields":{
        "body":"Write an answer or add a file.","work":"Write an answer or add a file.",
        "work.0":"Files can be at most 20 MB."}}})";
    // A 3000000-byte file for the picker to return.
    m_fx->platform.picker->many.append({PickedFile{u"lab-video.mp4"_s, QByteArray(3000000, 'v')}});
    shoot(u"form_errors"_s, {1100, 1200}, true, [this] {
        QTest::mouseClick(find<QPushButton>(u"add-files"_s), Qt::LeftButton);
        QTRY_VERIFY(find<QWidget>(u"picked-file"_s));
        // Picks the file, hands in, and waits until the error block is visible after the 422
        // answer.
        QTest::mouseClick(find<QPushButton>(u"hand-in"_s), Qt::LeftButton);
        QTRY_VERIFY(find<QWidget>(u"hand-in-errors"_s)->isVisible());
    });
}

void TestGalleryAssignments::formFileOnlyNarrow()
{
    // An assignment that takes files only, shot at 520 pixels wide.
    m_detail = compact(assignment({{u"submission_type"_s, u"file"_s}}));
    shoot(u"form_file_only_narrow"_s, {520, 1200}, true);
}

QTEST_MAIN(TestGalleryAssignments)
#include "tst_gallery_assignments.moc"
