// A guardian's children: the list, one child's overview, and school-fee invoices.
#include "access.h"

namespace korvid::standin {

namespace {

// Status and human-readable label derived together from one invoice's lines and payments, so the
// child overview and the single-invoice view always agree.
struct InvoiceTotals {
    qint64 total = 0;
    qint64 paid = 0;
    QString status;
    QString label;
};

// Sums every line into total and every non-reversed payment into paid, then picks the status. Paid
// is tested first, so a fully paid invoice past its due date still reads "paid", and an invoice
// with no lines (total 0) is "paid" at once. Overdue is tested before partial, so total 500 with
// 200 paid after the due date gives "overdue", not "partial".
InvoiceTotals totals(const Invoice &inv)
{
    InvoiceTotals t;
    for (const auto &[label, amount] : inv.lines) {
        t.total += amount;
    }
    for (const Invoice::Payment &p : inv.payments) {
        // Reversed payments stay on the invoice but count toward nothing.
        if (!p.reversed) {
            t.paid += p.amount;
        }
    }
    if (t.paid >= t.total) {
        t.status = QStringLiteral("paid");
        t.label = QStringLiteral("Paid");
    } else if (nowSecs() > inv.dueOn) {
        t.status = QStringLiteral("overdue");
        t.label = QStringLiteral("Overdue");
    } else if (t.paid > 0) {
        t.status = QStringLiteral("partial");
        t.label = QStringLiteral("Part paid");
    } else {
        t.status = QStringLiteral("unpaid");
        t.label = QStringLiteral("Not paid yet");
    }
    return t;
}

// Empty name rather than an error when the slug matches no institution, so one stale slug does not
// fail the whole response.
QString schoolName(World &w, const QString &slug)
{
    const Institution *inst = w.institution(slug);
    return inst == nullptr ? QString() : inst->name;
}

// Resolves the ":id" route segment to one of the caller's own children. Only a token whose
// openedBy is zero, held by a user with the "guardian.children" personal permission, gets past the
// first check. A missing user and a user who is not in the caller's children list both give the
// same not-found, so an unrelated id reveals nothing.
User &ownChild(Ctx &c)
{
    if (c.token->openedBy != 0 ||
        !c.user->personalPermissions.contains(QStringLiteral("guardian.children"))) {
        throw HttpError::forbidden(QStringLiteral("Only a parent account can see children."));
    }
    const int id = c.id("id");
    User *child = c.w.user(id);
    if (child == nullptr || !c.user->children.contains(id)) {
        throw HttpError::notFound(QStringLiteral("child"));
    }
    return *child;
}

// Repeats the guardian check from ownChild because this route has no child id to resolve. Ids in
// the children list with no matching user are skipped silently.
void children(Ctx &c)
{
    if (c.token->openedBy != 0 ||
        !c.user->personalPermissions.contains(QStringLiteral("guardian.children"))) {
        throw HttpError::forbidden(QStringLiteral("Only a parent account can see children."));
    }
    QJsonArray out;
    for (int id : c.user->children) {
        const User *child = c.w.user(id);
        if (child == nullptr) {
            continue;
        }
        out.append(QJsonObject{{QStringLiteral("id"), child->id},
                               {QStringLiteral("name"), child->name},
                               {QStringLiteral("relationship"), child->relationship},
                               {QStringLiteral("level"), child->level},
                               {QStringLiteral("class_year"), child->classYear},
                               {QStringLiteral("has_pin"), !child->pin.isEmpty()},
                               {QStringLiteral("own_login"), child->ownLogin}});
    }
    c.ok(out);
}

// Builds the guardian's overview of one child from several World collections, each filtered to the
// child in a separate pass.
void child(Ctx &c)
{
    User &kid = ownChild(c);
    World &w = c.w;
    const qint64 now = nowSecs();
    QJsonArray schools;
    for (const Membership &m : kid.memberships) {
        // Memberships without a class name are left out.
        if (!m.className.isEmpty()) {
            schools.append(QJsonObject{{QStringLiteral("class"), m.className},
                                       {QStringLiteral("school"), schoolName(w, m.slug)},
                                       {QStringLiteral("school_slug"), m.slug}});
        }
    }
    QJsonArray missed;
    for (const auto &[id, a] : w.absences) {
        // An absence is listed only while it has no reason and its reply deadline, if it has one,
        // has not passed.
        if (a.userId == kid.id && a.reason.isEmpty() && (!a.replyBy || now < *a.replyBy)) {
            missed.append(QJsonObject{{QStringLiteral("id"), a.id},
                                      {QStringLiteral("class_title"), a.classTitle},
                                      {QStringLiteral("missed_at"), iso(a.missedAt)}});
        }
    }
    const QList<int> classes = w.classesOf(kid);
    QList<const LiveClass *> upcoming;
    for (const auto &[id, l] : w.live) {
        if (classes.contains(l.classId) && !l.cancelled &&
            now < l.startsAt + l.durationMinutes * 60) {
            upcoming.append(&l);
        }
    }
    std::sort(upcoming.begin(), upcoming.end(),
              [](const LiveClass *a, const LiveClass *b) { return a->startsAt < b->startsAt; });
    QJsonArray live;
    for (const LiveClass *l : upcoming) {
        live.append(w.liveRecord(*l, *c.user)); // the guardian follows, the child joins
    }
    QList<const Assignment *> set;
    for (const auto &[id, a] : w.assignments) {
        if (classes.contains(a.classId)) {
            set.append(&a);
        }
    }
    const qint64 far = std::numeric_limits<qint64>::max();
    // Descending by due time, with undated work treated as the largest value, so undated
    // assignments come first and then the latest deadline first.
    std::sort(set.begin(), set.end(), [far](const Assignment *a, const Assignment *b) {
        return a->dueAt.value_or(far) > b->dueAt.value_or(far);
    });
    QJsonArray work;
    for (const Assignment *a : set) {
        auto sub = a->submissions.find(kid.id);
        const bool handedIn = sub != a->submissions.end();
        QJsonObject rec{{QStringLiteral("id"), a->id},
                        {QStringLiteral("title"), a->title},
                        {QStringLiteral("class"), w.classes.at(a->classId).name},
                        {QStringLiteral("school"), schoolName(w, a->slug)},
                        {QStringLiteral("handed_in"), handedIn},
                        {QStringLiteral("late"), handedIn && sub->second.late}};
        if (a->dueAt) {
            rec.insert(QStringLiteral("due_at"), iso(*a->dueAt));
        }
        // A score appears only once the work is marked and actually has a score.
        if (handedIn && sub->second.marked && sub->second.score) {
            rec.insert(QStringLiteral("score"), *sub->second.score);
        }
        work.append(rec);
    }
    QJsonArray fees;
    for (const auto &[id, inv] : w.invoices) {
        if (inv.childId != kid.id) {
            continue;
        }
        const InvoiceTotals t = totals(inv);
        fees.append(QJsonObject{{QStringLiteral("id"), inv.id},
                                {QStringLiteral("number"), inv.number},
                                {QStringLiteral("term"), inv.term},
                                {QStringLiteral("school"), schoolName(w, inv.slug)},
                                {QStringLiteral("due_on"), ymd(inv.dueOn)},
                                {QStringLiteral("total"), money(t.total)},
                                {QStringLiteral("balance"), money(t.total - t.paid)},
                                {QStringLiteral("status"), t.status},
                                {QStringLiteral("status_label"), t.label}});
    }
    c.ok(QJsonObject{{QStringLiteral("id"), kid.id},
                     {QStringLiteral("name"), kid.name},
                     {QStringLiteral("level"), kid.level},
                     {QStringLiteral("class_year"), kid.classYear},
                     {QStringLiteral("schools"), schools},
                     {QStringLiteral("missed_classes"), missed},
                     {QStringLiteral("live"), live},
                     {QStringLiteral("work"), work},
                     {QStringLiteral("fees"), fees}});
}

// Same child check as the overview, then the invoice must belong to that child; any other invoice
// id gives not-found.
void invoice(Ctx &c)
{
    User &kid = ownChild(c);
    auto it = c.w.invoices.find(c.id("invoice"));
    if (it == c.w.invoices.end() || it->second.childId != kid.id) {
        throw HttpError::notFound(QStringLiteral("invoice"));
    }
    const Invoice &inv = it->second;
    const InvoiceTotals t = totals(inv);
    QJsonArray lines;
    for (const auto &[label, amount] : inv.lines) {
        lines.append(QJsonObject{{QStringLiteral("label"), label},
                                 {QStringLiteral("amount"), money(amount)}});
    }
    QJsonArray payments;
    for (const Invoice::Payment &p : inv.payments) {
        // Reversed payments are listed with their flag, even though the totals ignore them.
        payments.append(QJsonObject{{QStringLiteral("receipt_no"), p.receipt},
                                    {QStringLiteral("paid_on"), ymd(p.paidOn)},
                                    {QStringLiteral("method"), p.method},
                                    {QStringLiteral("amount"), money(p.amount)},
                                    {QStringLiteral("reversed"), p.reversed}});
    }
    c.ok(QJsonObject{{QStringLiteral("id"), inv.id},
                     {QStringLiteral("number"), inv.number},
                     {QStringLiteral("school"), schoolName(c.w, inv.slug)},
                     {QStringLiteral("term"), inv.term},
                     {QStringLiteral("child"), kid.name},
                     {QStringLiteral("issued_on"), ymd(inv.issuedOn)},
                     {QStringLiteral("due_on"), ymd(inv.dueOn)},
                     {QStringLiteral("status"), t.status},
                     {QStringLiteral("status_label"), t.label},
                     {QStringLiteral("lines"), lines},
                     {QStringLiteral("total"), money(t.total)},
                     {QStringLiteral("paid"), money(t.paid)},
                     {QStringLiteral("balance"), money(t.total - t.paid)},
                     {QStringLiteral("payments"), payments}});
}

} // namespace

// Every route needs only a signed-in user; the guardian rules are enforced inside the handlers.
void addFamilyRoutes(Router &r)
{
    r.add("GET", "/children", Access::User, children);
    r.add("GET", "/children/:id", Access::User, child);
    r.add("GET", "/children/:id/invoices/:invoice", Access::User, invoice);
}

} // namespace korvid::standin
