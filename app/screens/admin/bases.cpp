// The two kinds of administration page: a searchable, paged list (ListPage) and one record
// fetched when the page opens (RecordPage).
#include "async.h"
#include "brand.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/navigation.h"
#include "widgets/dash.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace korvid::admin {

using namespace Qt::StringLiterals;

// ---- ListPage --------------------------------------------------------------------------

ListPage::ListPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_searchTimer(new QTimer(this))
{
    // The timer is single-shot and restarted on each keystroke. When it fires, the list goes back
    // to page 1 and loads, so a new search always starts at the first page.
    m_searchTimer->setObjectName(u"search-timer"_s);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDelay);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_page = 1;
        detach(_load());
    });
}

QLineEdit *ListPage::makeSearchField(const QString &hint, int width)
{
    // The field is kept in m_search, which searchWords reads when query builds the request.
    m_search = admin::searchField(hint, width);
    // Every change starts the pause again; only a pause of 400 ms loads.
    connect(m_search, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    return m_search;
}

QString ListPage::searchWords() const
{
    // A page that never made a search field sends no search words.
    return m_search ? m_search->text().trimmed() : QString();
}

void ListPage::setUp(QWidget *header, QWidget *filterCard)
{
    // The results widget is the only part rebuild replaces; the header and filter card are built
    // once.
    auto *results = new QWidget;
    results->setObjectName(u"list-results"_s);
    m_results = new QVBoxLayout(results);
    m_results->setContentsMargins(0, 0, 0, 0);
    m_results->setSpacing(0);
    QList<QWidget *> children{header};
    if (filterCard)
        children << filterCard;
    children << results;
    // DashBody's callback awaits a full load. The QPointer makes it do nothing once the page has
    // been deleted.
    auto *body = new DashBody(children, [self = QPointer<ListPage>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->_load();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body);
    // Until setUp has made m_results, rebuild returns at once; here it draws the spinner, since
    // there is no data or error yet.
    rebuild();
}

void ListPage::filterChanged()
{
    m_page = 1;
    m_searchTimer->stop(); // the load below already carries the words typed
    detach(_load());
}

void ListPage::openOnTop(QWidget *page, const QString &title)
{
    // With no page stack the new page is deleted here, so callers must not use it after this call.
    PageStack *stack = PageStack::of(this);
    if (!stack) {
        delete page;
        return;
    }
    // The callback handed to push reloads the list, if it still exists, so the rows can reflect
    // what was changed on the pushed page.
    stack->push(page, title, [self = QPointer<ListPage>(this)] {
        if (self)
            detach(self->_load());
    });
}

void ListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads; later shows keep what is already on screen.
    if (!m_started) {
        m_started = true;
        detach(_load());
    }
}

QCoro::Task<> ListPage::_load()
{
    // Each load takes a new number, and only the latest load applies its result. For example, if
    // load 3 is still waiting when load 4 starts, load 3's reply is dropped because 3 != 4.
    const quint64 generation = ++m_generation;
    // When the hook returns false, an earlier error panel stays visible while the new load runs.
    if (clearsErrorOnLoad())
        m_error.reset();
    // Drawn before awaiting: a spinner if nothing has been shown yet, otherwise the old rows stay
    // in place.
    rebuild();

    QPointer<ListPage> self(this);
    std::optional<Record> reply;
    std::optional<QString> failure;
    try {
        const QString address = path();
        const Query asked = query();
        Record whole = co_await m_session.api().getFull(address, asked);
        (void)list(whole, "data"_L1); // a reply whose rows are not a list is not shown
        reply = std::move(whole);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    // Gone, or a newer load was started: this reply is not what the user asks to see now.
    if (!self || generation != m_generation)
        co_return;
    // A reply replaces the data and clears the error. An ApiException sets the error but keeps any
    // old rows. Any other failure that comes after data was already shown leaves the page
    // unchanged.
    if (reply) {
        m_data = std::move(reply);
        m_error.reset();
    } else if (failure) {
        m_error = failure;
    } else if (!m_data) {
        // An answer of the wrong shape before anything was shown: say so rather than spin on.
        m_error = Loader::genericError;
    }
    rebuild();
    // replyShown runs only after a successful reply has been drawn.
    if (reply)
        replyShown();
}

void ListPage::rebuild()
{
    if (!m_results)
        return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(dash::bodySpacing);
    // An error and old data can both be drawn: the retry panel sits above the previous rows.
    if (m_error) {
        auto *panel = new ErrorPanel(*m_error, [self = QPointer<ListPage>(this)] {
            if (self)
                detach(self->_load());
        });
        panel->setObjectName(u"list-error"_s);
        column->addWidget(panel);
    }
    if (!m_data && !m_error)
        column->addWidget(centredSpinner(u"list-spinner"_s));
    if (m_data) {
        column->addWidget(card(list(*m_data, "data"_L1)));
        // A missing meta gives an empty record, so pages is 0 and no pager appears. With meta
        // {page 2, pages 5, total 93}, a pager for 5 pages is added.
        const Record meta = obj(*m_data, "meta"_L1).value_or(Record{});
        const qint64 pages = i(meta, "pages"_L1);
        if (pages > 1) {
            column->addWidget(new Pager(i(meta, "page"_L1), pages, i(meta, "total"_L1),
                                        [self = QPointer<ListPage>(this)](qint64 n) {
                                            if (!self)
                                                return;
                                            // query reads page(), so setting m_page before loading
                                            // fetches the chosen page.
                                            self->m_page = n;
                                            detach(self->_load());
                                        }));
        }
    }
    // m_shown tracks the widget currently in place, so replaceContent can swap it for the new
    // content.
    replaceContent(m_results, m_shown, content);
}

// ---- RecordPage ------------------------------------------------------------------------

RecordPage::RecordPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With no record and no error yet, this first draw is a spinner.
    rebuild();
}

void RecordPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        detach(_get());
    }
}

QCoro::Task<> RecordPage::_get()
{
    const quint64 generation = ++m_generation;
    // Unlike ListPage, every fetch clears the error before it starts.
    m_error.reset();
    rebuild();

    QPointer<RecordPage> self(this);
    std::optional<Record> fetched;
    // The message starts as the generic error, so a failure that is not an ApiException still ends
    // with a message.
    QString failure = Loader::genericError;
    try {
        const QString address = path();
        const QJsonValue reply = co_await m_session.api().get(address);
        fetched = asMap(reply);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    if (!self || generation != m_generation)
        co_return;
    // present draws the record and returns true only when check accepts it; otherwise the failure
    // message is shown.
    if (fetched && present(*fetched))
        co_return;
    // A failed fetch, or a record of the wrong shape: said so, rather than spinning on.
    m_error = failure;
    rebuild();
}

bool RecordPage::present(const Record &record)
{
    try {
        check(record);
    } catch (...) {
        return false;
    }
    // Bumping the counter makes a _get that is still waiting drop its reply. That case comes up
    // when postAction presents a fresh record mid-fetch.
    ++m_generation; // a fetch still under way is older than this
    m_record = record;
    m_error.reset();
    rebuild();
    return true;
}

// Parameters are taken by value so they stay valid after the caller returns, while the coroutine
// waits. On success, done is toasted and the reply presented; if check rejects the reply, the old
// record stays.
QCoro::Task<> RecordPage::postAction(QString address, QJsonObject body, QString done)
{
    QPointer<RecordPage> self(this);
    QJsonValue reply;
    try {
        reply = co_await m_session.api().post(address, body);
    } catch (const ApiException &e) {
        if (self)
            toast(self, e.message);
        co_return;
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    toast(self, done);
    present(asMap(reply));
}

void RecordPage::rebuild()
{
    QWidget *content = nullptr;
    // A shown record takes priority over errors: once one is shown, a later failed _get sets
    // m_error without replacing it.
    if (m_record) {
        content = build(*m_record);
    } else if (m_error) {
        auto *panel = new ErrorPanel(*m_error, [self = QPointer<RecordPage>(this)] {
            if (self)
                detach(self->_get());
        });
        panel->setObjectName(u"record-error"_s);
        content = panel;
    } else {
        content = centredSpinner(u"record-spinner"_s);
    }
    replaceContent(m_layout, m_shown, content);
}

} // namespace korvid::admin
