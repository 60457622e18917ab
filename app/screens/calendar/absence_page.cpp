// AbsencePage: one missed class and the reason given for it.
#include "async.h"
#include "brand.h"
#include "screens/calendar.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Logical pixels, plus the line range the note grows through.
constexpr int contentPadding = 18;
constexpr int blockGap = 12;
constexpr int labelGap = 6;
constexpr int noteMinLines = 2;
constexpr int noteMaxLines = 5;

const QString thankYou = u"Thank you. The teacher will see your reason."_s;

// Returns the label so that naming fits inside an expression.
QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    return label;
}

} // namespace

void openAbsencePage(QWidget *from, Session &session, qint64 absenceId, Loader *reloadOnClose)
{
    // Outside a page stack nothing opens.
    PageStack *stack = PageStack::of(from);
    if (!stack)
        return;
    stack->push(new AbsencePage(session, absenceId), AbsencePage::appBarTitle,
                [loader = QPointer<Loader>(reloadOnClose)] {
                    if (loader)
                        detach(loader->reload());
                });
}

AbsencePage::AbsencePage(Session &session, qint64 absenceId, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_absenceId(absenceId)
{
    setObjectName(u"absence-page"_s);
    Api *api = &m_session.api();
    QPointer<AbsencePage> self(this);
    m_loader = new Loader(
        [api, id = m_absenceId]() -> QCoro::Task<OrderedReply> {
            // getOrdered keeps the reply's member order, so the reasons appear in the service's
            // order.
            QCoro::Task<OrderedReply> getting = api->getOrdered(u"/absences/"_s + pathSegment(id));
            OrderedReply reply = co_await std::move(getting);
            co_return reply;
        },
        [self](const OrderedReply &reply, const AsyncAction &) -> QWidget * {
            // If the page is gone, the loader gets an empty widget instead of a call on a dead
            // page.
            return self ? self->build(reply) : new QWidget;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

AbsencePage::~AbsencePage() = default;

// The choice made on the page wins over the stored reason. For example, a record with reason "ill"
// sends "ill" until another row is chosen; with neither, the result is empty and "Send reason"
// stays disabled.
std::optional<QString> AbsencePage::reasonToSend() const
{
    if (m_reason)
        return m_reason;
    return sn(m_record, "reason"_L1);
}

QWidget *AbsencePage::build(const OrderedReply &reply)
{
    m_record = asMap(reply.data());
    // build runs again on every load, so rows from an earlier body must not be updated.
    m_reasonRows.clear();

    QList<QWidget *> children;
    children << new PageTitle(
        s(m_record, "class_title"_L1),
        joinFacts({s(m_record, "student"_L1), when(s(m_record, "missed_at"_L1))}));

    const QString replyBy = s(m_record, "reply_by"_L1);
    auto *status =
        new ListRow(s(m_record, "label"_L1),
                    replyBy.isEmpty() ? QString() : u"Give a reason by "_s + when(replyBy));
    status->setClickable(false);
    auto *statusSection = new Section(u"Status"_s, {status});
    statusSection->setObjectName(u"absence-status"_s);
    children << statusSection;

    // A closed absence returns without a form; on a first load this leaves m_send null, which
    // rebuild reads as "no form".
    if (!b(m_record, "open"_L1)) {
        auto *closed = named(textLabel(u"This can no longer be changed here. Speak to the teacher "
                                       "if something is wrong."_s,
                                       Brand::Type::body, Brand::muted),
                             u"absence-closed"_s);
        children << closed;
        return new PageBody(children, {}, maxWidth);
    }

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    column->setSpacing(blockGap);

    m_errors = named(textLabel({}, Brand::Type::bodyMedium, Brand::error), u"absence-errors"_s);
    column->addWidget(m_errors);

    auto *choices = new QWidget;
    auto *choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(0);
    // Each member gives the key sent to the service and the label shown.
    for (const auto &[key, label] : reply.members(u"/data/reasons")) {
        auto *row = new ListRow(label.toVariant().toString());
        row->setObjectName(u"absence-reason"_s);
        row->setProperty("reasonKey", key);
        row->setDense(true);
        row->setCheckable(true);
        connect(row, &ListRow::clicked, this, [this, key] { choose(key); });
        choiceColumn->addWidget(row);
        m_reasonRows << row;
    }
    column->addWidget(choices);

    auto *noteBlock = new QWidget;
    auto *noteColumn = new QVBoxLayout(noteBlock);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(labelGap);
    const QString noteLabel = u"More detail (needed for \"Other\")"_s;
    noteColumn->addWidget(textLabel(noteLabel, Brand::Type::fieldLabel, Brand::navy));
    m_note = new QPlainTextEdit;
    m_note->setObjectName(u"absence-note"_s);
    m_note->setAccessibleName(noteLabel);
    m_note->setTabChangesFocus(true);
    m_note->setStyleSheet(u"QPlainTextEdit[error=\"true\"] { border: 1px solid %1; }"
                          "QPlainTextEdit[error=\"true\"]:focus { border: 2px solid %1; }"_s.arg(
                              Brand::css(Brand::error)));
    // From two to five lines as the text grows, then it scrolls.
    growWithText(m_note, noteMinLines, noteMaxLines);
    noteColumn->addWidget(m_note);
    m_noteError = named(textLabel({}, Brand::Type::caption, Brand::error), u"absence-note-error"_s);
    noteColumn->addWidget(m_noteError);
    column->addWidget(noteBlock);

    m_send = new QPushButton(u"Send reason"_s);
    m_send->setObjectName(u"absence-send"_s);
    m_send->setProperty("kind", u"filled"_s);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, [this] {
        // Needs a key and no running send; rebuild also disables the button in those cases.
        if (const std::optional<QString> key = reasonToSend(); key && !m_busy)
            detach(_send(*key));
    });
    column->addWidget(m_send, 0, Qt::AlignLeft);

    auto *form = new Section(u"Why was the class missed?"_s, {content});
    form->setObjectName(u"absence-form"_s);
    children << form;
    // Shows the starting state: the record's stored reason checked, and "Send reason" enabled only
    // if such a reason exists.
    rebuild();
    return new PageBody(children, {}, maxWidth);
}

void AbsencePage::choose(const QString &key)
{
    m_reason = key;
    rebuild();
}

void AbsencePage::rebuild()
{
    if (!m_send)
        return; // no form: the absence can no longer be explained here
    m_errors->setText(m_fieldErrors.distinctMessages().join(u'\n'));
    m_errors->setVisible(!m_fieldErrors.isEmpty());

    // Uses reasonToSend, so the stored reason shows as checked until another is chosen.
    const std::optional<QString> selected = reasonToSend();
    for (const QPointer<ListRow> &row : std::as_const(m_reasonRows)) {
        // Rows deleted with an older page body are skipped.
        if (!row)
            continue;
        const bool on = selected && row->property("reasonKey").toString() == *selected;
        row->setChecked(on);
        row->setChosen(on); // a radio button, checked, to assistive technology
        row->setIcon(on ? u"radio_button_checked"_s : u"radio_button_unchecked"_s,
                     on ? Brand::brandBlue : Brand::muted);
    }

    const QString noteError = m_fieldErrors.value(u"note"_s);
    m_noteError->setText(noteError);
    m_noteError->setVisible(!noteError.isEmpty());
    // Re-polishing happens only on a change, because a property selector is not re-evaluated by
    // setProperty alone.
    if (m_note->property("error").toBool() != !noteError.isEmpty()) {
        m_note->setProperty("error", !noteError.isEmpty());
        m_note->style()->unpolish(m_note);
        m_note->style()->polish(m_note);
    }

    // Disabling the focused button would pass the focus on as if Tab had been pressed.
    if (m_busy && m_send->hasFocus()) {
        // The page takes and holds the focus itself; it keeps ClickFocus afterwards.
        setFocusPolicy(Qt::ClickFocus);
        setFocus(Qt::OtherFocusReason);
    }
    m_send->setText(m_busy ? u"Sending..."_s : u"Send reason"_s);
    m_send->setEnabled(!m_busy && selected.has_value());
}

QCoro::Task<> AbsencePage::_send(QString key)
{
    if (m_busy)
        co_return;
    QPointer<AbsencePage> self(this);
    m_busy = true;
    // Old messages clear before the send, so only the reply's messages show afterwards.
    m_fieldErrors.clear();
    rebuild();

    // The session outlives every page: safe to hold across the await.
    Api &api = m_session.api();
    const FormFields body{{u"reason"_s, key},
                          {u"note"_s, m_note ? m_note->toPlainText() : QString()}};
    try {
        const QString path = u"/absences/"_s + pathSegment(m_absenceId) + u"/reason"_s;
        co_await api.post(path, body);
        if (!self)
            co_return;
        toast(this, thankYou);
        PageStack *stack = PageStack::of(this);
        // Pops only while this page is still inside the top page, so nothing is popped if another
        // page has been pushed above it.
        if (stack && stack->top() && stack->top()->isAncestorOf(this))
            stack->pop();
    } catch (const ApiException &e) {
        // The messages, including any under "note", are shown by the rebuild below with the choice
        // and note kept.
        if (self)
            m_fieldErrors = e.formMessages();
    } catch (...) {
        // Not shown; the form is ready for another try below.
    }
    if (!self)
        co_return;
    // Reached after a refusal or another failure; a successful send that popped the page stops at
    // the check above once the page is gone.
    m_busy = false;
    rebuild();
}

} // namespace korvid
