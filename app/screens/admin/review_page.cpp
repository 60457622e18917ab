// ReviewPage: one registration with its facts, decision, documents and history.
#include "async.h"
#include "brand.h"
#include "platform.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "session.h"
#include "ui/dialogs.h"
#include "ui/download.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "widgets/dash.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Every fact row's grey label column has this fixed width, so the values of all rows start at the
// same place. factGap separates label and value, and factRowGap separates one row from the next.
constexpr int factLabelWidth = 190;
constexpr int factGap = 12;
constexpr int factRowGap = 10;
// Inner padding and corner radius of the tinted box that quotes the last decision's reason.
constexpr int reasonPadding = 12;
constexpr int reasonRadius = 8;
// Space between the items of the Decision panel's column. panelGap separates the Decision and
// Documents panels stacked in the right column.
constexpr int buttonGap = 8;
constexpr int panelGap = 16;
constexpr int decisionDialogWidth = 460;

// A document of the registration: pressing it saves and opens it; while it downloads, a thin
// bar along its foot shows how far it has come (its accessible name says so too) and "Cancel"
// stops it, as a file chip does.
class DocumentRow final : public ListRow {
public:
    // The title is the shown name, and the subtitle joins the spaced type, the file size and the
    // upload time with " · ". m_download is built in the initialiser list, so it already exists
    // when the body asks it for the cancel control.
    DocumentRow(Api &api, const Record &document, QWidget *parent = nullptr)
        : ListRow(shownName(s(document, "name"_L1)),
                  admin::spaced(s(document, "type"_L1)) + u" · "_s +
                      fileSize(i(document, "size"_L1)) + u" · "_s +
                      when(s(document, "uploaded_at"_L1), false),
                  parent)
        , m_download(new DownloadFollower(this))
    {
        setObjectName(u"document-row"_s);
        setIcon(u"description_outlined"_s, Brand::brandBlue);
        QToolButton *cancel = m_download->makeCancelControl(this, ListRow::chevronSize + 8);
        cancel->setObjectName(u"document-cancel"_s);
        addTrailing(cancel);
        addTrailing(new IconView(u"open_in_new"_s, ListRow::chevronSize, Brand::muted));
        // Each progress change rebuilds the accessible name from the title, the subtitle and the
        // progress text, then repaints so the bar drawn in paintEvent keeps up.
        connect(m_download, &DownloadFollower::changed, this, [this] {
            setAccessibleName(title() + u", "_s + subtitle() + m_download->progressText());
            update();
        });
        // This is called after the connection above, so whatever the follower reports for a
        // download of this URL that is already running reaches the accessible name and the bar.
        m_download->followRunning(api, s(document, "url"_L1));
    }
    DownloadFollower *download() const { return m_download; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ListRow::paintEvent(event);
        QPainter p(this);
        // The bar is drawn over the finished row. It is inset by padX at each side and runs from 4
        // to 2 pixels above the bottom edge, a strip 2 pixels high.
        m_download->paintBar(p, QRectF(rect()).adjusted(padX, height() - 4, -padX, -2));
    }

private:
    DownloadFollower *m_download;
};

struct Decision {
    QString label;
    QString icon;
    QRgb color;
};

// Looks the server's decision word up in a table built once, on first call. "reject" and "suspend"
// share the refusing colour. Any other word, such as "escalate", gets statusLabel's wording, the
// "edit_note" icon and the neutral colour, so an unknown choice still gets a working button.
Decision decisionOf(const QString &choice)
{
    static const QHash<QString, Decision> table{
        {u"approve"_s, {u"Approve"_s, u"check_circle_outline"_s, Brand::decisionApprove}},
        {u"request_info"_s,
         {u"Ask for more information"_s, u"help_outline"_s, Brand::decisionAskInfo}},
        {u"reject"_s, {u"Reject"_s, u"highlight_off"_s, Brand::decisionRefuse}},
        {u"suspend"_s, {u"Suspend"_s, u"do_not_disturb_on"_s, Brand::decisionRefuse}},
        {u"reactivate"_s, {u"Reactivate"_s, u"restart_alt"_s, Brand::decisionReactivate}},
    };
    if (const auto it = table.constFind(choice); it != table.cend())
        return *it;
    // A decision this program does not know yet: its word, in the neutral colour.
    return {statusLabel(choice), u"edit_note"_s, Brand::decisionOther};
}

bool needsReason(const QString &choice)
{
    // Only "approve" and "reactivate" go without a reason. Every other word, unknown ones
    // included, makes _decide's dialog ask for a reason rather than an optional note.
    return choice != "approve"_L1 && choice != "reactivate"_L1;
}

// One fact: the label in grey in a column of its own, the value selectable beside it.
QWidget *factRow(const QString &label, const QString &value)
{
    // The label is also kept as the row's "label" property. It sits in a fixed-width column
    // aligned to the top, so it stays at the first line beside a value that wraps. The value takes
    // all the remaining width and carries the label as its accessible name.
    auto *row = new QWidget;
    row->setObjectName(u"fact-row"_s);
    row->setProperty("label", label);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(factGap);
    auto *name = textLabel(label, Brand::Type::body, Brand::muted);
    name->setFixedWidth(factLabelWidth);
    line->addWidget(name, 0, Qt::AlignTop);
    auto *text = new SelectableText(value, Brand::font(Brand::Type::body), Brand::bodyText);
    text->setObjectName(u"fact-value"_s);
    text->setAccessibleName(label);
    line->addWidget(text, 1);
    return row;
}

// The non-empty ones of "address", "lga" and "state", joined by ", ".
QString address(const Record &record)
{
    // For example, "12 Main Road", an empty "lga" and "North" give "12 Main Road, North". All
    // three empty give an empty string, and build then leaves the Address row out.
    QStringList parts{s(record, "address"_L1), s(record, "lga"_L1), s(record, "state"_L1)};
    parts.removeIf([](const QString &part) { return part.isEmpty(); });
    return parts.join(u", "_s);
}

} // namespace

// m_kind chooses between the institution and educator layouts, and together with m_id it forms
// path(), to which decisions are posted.
ReviewPage::ReviewPage(Session &session, QString kind, qint64 id, QWidget *parent)
    : RecordPage(session, parent)
    , m_kind(std::move(kind))
    , m_id(id)
{
    setObjectName(u"review-page"_s);
}

QString ReviewPage::appBarTitle(const QString &kind)
{
    // Any kind other than "institutions" gets the educator's title.
    return kind == "institutions"_L1 ? u"School or organisation"_s : u"Independent educator"_s;
}

bool ReviewPage::institutions() const
{
    return m_kind == "institutions"_L1;
}

QString ReviewPage::path() const
{
    // Two segments follow "/admin/", each passed through pathSegment; _decide appends "/decide" to
    // the result.
    return u"/admin/"_s + pathSegment(m_kind) + u'/' + pathSegment(m_id);
}

// Reads the "documents" and "history" lists that build relies on, discarding the values.
void ReviewPage::check(const Record &record) const
{
    (void)list(record, "documents"_L1);
    (void)list(record, "history"_L1);
}

QWidget *ReviewPage::build(const Record &record)
{
    const bool inst = institutions();
    // Captured by every button and row handler instead of this, so a press that arrives after the
    // page is gone does nothing.
    const QPointer<ReviewPage> self(this);

    // Header.
    auto *header =
        new DashHeader(shownName(s(record, "name"_L1)),
                       (inst ? admin::typeLabel(s(record, "type"_L1)) : s(record, "email"_L1)) +
                           u" · applied "_s + when(s(record, "created_at"_L1)),
                       {statusPill(s(record, "status"_L1))});

    // Details.
    QList<std::pair<QString, QString>> facts;
    // An institution shows eight facts about the organisation and the account that registered it;
    // an educator shows five about the person.
    if (inst) {
        facts = {
            {u"Type"_s, admin::typeLabel(s(record, "type"_L1))},
            {u"Category"_s, admin::spaced(s(record, "category"_L1))},
            {u"Address"_s, address(record)},
            {u"Official email"_s, s(record, "contact_email"_L1)},
            {u"Official phone"_s, s(record, "contact_phone"_L1)},
            {u"Registration number"_s, s(record, "registration_number"_L1)},
            {u"Representative"_s,
             s(record, "representative"_L1) + u" ("_s + s(record, "position"_L1) + u')'},
            {u"Account"_s,
             s(record, "created_by"_L1) + u" · "_s + s(record, "created_by_email"_L1)},
        };
    } else {
        facts = {
            {u"Headline"_s, s(record, "headline"_L1)},
            {u"Subjects or skills"_s, s(record, "expertise"_L1)},
            {u"About"_s, s(record, "bio"_L1)},
            {u"Phone"_s, s(record, "phone"_L1)},
            {u"Joined KORVID"_s, when(s(record, "joined_at"_L1))},
        };
    }
    QList<QWidget *> factRows;
    for (const auto &[label, value] : std::as_const(facts)) {
        // Facts with an empty value are left out, so a record without a phone simply has no Phone
        // row.
        if (!value.isEmpty())
            factRows << factRow(label, value);
    }
    auto *details = new Panel(u"Details"_s, std::nullopt, admin::column(factRows, factRowGap));
    details->setObjectName(u"panel-details"_s);

    // Decision.
    const std::optional<Record> decision = obj(record, "decision"_L1);
    // Becomes the Decision panel's subtitle. A record without a "decision" object reads "No
    // decision yet.".
    const QString decided = decision ? u"Last decided by "_s + s(*decision, "by"_L1) + u' ' +
                                           relative(s(*decision, "at"_L1)) + u'.'
                                     : u"No decision yet."_s;
    QList<QWidget *> decisionItems;
    // The reason box appears only when a last decision exists and its reason is not empty; the
    // text is wrapped in curly quotes.
    if (decision && !s(*decision, "reason"_L1).isEmpty()) {
        auto *reason = textLabel(u"“"_s + s(*decision, "reason"_L1) + u"”"_s, Brand::Type::body,
                                 Brand::bodyText);
        reason->setObjectName(u"decision-reason"_s);
        reason->setMargin(reasonPadding);
        // A style sheet, not the palette: the panel's own style sheet would hide a palette fill.
        reason->setStyleSheet(u"QLabel { background: %1; border-radius: %2px; }"_s.arg(
            Brand::css(Brand::reasonBox), QString::number(reasonRadius)));
        decisionItems << reason;
    }
    const QStringList choices = admin::words(record, "choices"_L1);
    // One button per choice, in the order the server lists them. The lambda holds choice and
    // record by value, so the dialog is built from the record as it was when this page was built.
    for (const QString &choice : choices) {
        const Decision d = decisionOf(choice);
        QPushButton *button = admin::actionButton(d.label, d.icon, d.color, choice == "approve"_L1);
        button->setObjectName(u"decide-"_s + choice);
        connect(button, &QPushButton::clicked, this, [self, choice, record] {
            if (self)
                detach(self->_decide(choice, record));
        });
        decisionItems << button;
    }
    if (choices.isEmpty()) {
        auto *none =
            textLabel(u"No decisions apply in this state."_s, Brand::Type::body, Brand::muted);
        none->setObjectName(u"no-decisions"_s);
        decisionItems << none;
    }
    auto *decisionPanel =
        new Panel(u"Decision"_s, decided, admin::column(decisionItems, buttonGap));
    decisionPanel->setObjectName(u"panel-decision"_s);

    // Documents.
    const QList<Record> documents = list(record, "documents"_L1);
    QWidget *documentsBody = nullptr;
    // With no documents the panel holds an empty note; otherwise it holds one DocumentRow per
    // document, stacked with no gap between them.
    if (documents.isEmpty()) {
        documentsBody = new EmptyNote(u"No documents uploaded."_s, u"description_outlined"_s);
    } else {
        QList<QWidget *> rows;
        for (const Record &document : documents) {
            auto *row = new DocumentRow(m_session.api(), document);
            // A press on a row saves and opens that document through _openDoc, which runs detached
            // from the handler.
            connect(row, &ListRow::clicked, this, [self, document] {
                if (self)
                    detach(self->_openDoc(document));
            });
            rows << row;
        }
        documentsBody = admin::column(rows, 0, admin::rowsGapAfter);
    }
    auto *documentsPanel = new Panel(u"Documents"_s, std::nullopt, documentsBody, nullptr, false);
    documentsPanel->setObjectName(u"panel-documents"_s);

    QWidget *history = admin::historyPanel(list(record, "history"_L1), u"No history yet."_s);

    // The header sits on top. Below it, two columns share the width 3 to 2, with the details on
    // the left and the decision and documents panels stacked on the right. The history comes last.
    return new DashBody(
        {header,
         new Cols({details, admin::column({decisionPanel, documentsPanel}, panelGap)}, {3, 2}),
         history});
}

// Asks for confirmation, and for a reason where one is needed, then posts the decision. self is
// checked after the dialog because the page can go while it is open. The text field is held by
// QPointer for the same reason, and a vanished field sends an empty reason. Any answer but 1, an
// empty one included, sends nothing.
QCoro::Task<> ReviewPage::_decide(QString choice, Record record)
{
    QPointer<ReviewPage> self(this);
    const Decision decision = decisionOf(choice);
    const bool reasonNeeded = needsReason(choice);
    const QString name = shownName(s(record, "name"_L1));

    const admin::ReasonDialog dialog = admin::reasonDialog(
        decision.label + u": "_s + name, decisionDialogWidth,
        reasonNeeded
            ? u"Write the reason. The applicant will see it in their email and on KORVID."_s
            : u"The applicant will be told by email and on KORVID."_s,
        reasonNeeded ? u"Reason (at least 10 characters)"_s : u"Note (optional)"_s,
        reasonNeeded ? 3 : 2, reasonNeeded ? 6 : 4, decision.label, decision.color, reasonNeeded);
    const QPointer<QPlainTextEdit> reasonEdit(dialog.field);

    const std::optional<int> answer = co_await showModal(this, dialog.card);
    if (!self || answer != 1)
        co_return;
    const QString reason = reasonEdit ? reasonEdit->toPlainText() : QString();

    const QString address = path() + u"/decide"_s;
    // The body carries the choice word exactly as the server offered it, together with the reason
    // or note, which is empty when none was typed.
    const QJsonObject body{{u"decision"_s, choice}, {u"reason"_s, reason}};
    const QString done = u"Decision saved. "_s + name + u" has been told."_s;
    co_await postAction(address, body, done);
}

// Saves the document into the folder admin::documentsFolder gives, then opens it. Without a folder
// it only shows the save-failed toast. A failed download, or a page destroyed while the download
// ran, ends quietly.
QCoro::Task<> ReviewPage::_openDoc(Record document)
{
    QPointer<ReviewPage> self(this);
    Api &api = m_session.api();
    const QString url = s(document, "url"_L1);
    const std::optional<QString> folder = admin::documentsFolder();
    if (!folder) {
        toast(this, saveFailedMessage);
        co_return;
    }
    const QString name = s(document, "name"_L1);
    // Written into the private folder as it arrives, never held whole.
    const std::optional<Downloaded> saved = co_await downloadInto(this, api, url, name, *folder);
    if (!self || !saved)
        co_return;
    // A document a viewer shows opens; a program or script an applicant sent never runs from
    // here: its folder opens instead.
    openDownloaded(*saved);
}

} // namespace korvid
