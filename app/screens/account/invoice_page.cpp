// InvoicePage: one school-fee invoice of a child.
#include "brand.h"
#include "screens/account.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/list_row.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

QLabel *amount(const QString &text, Brand::Type role, QRgb colour, const QString &name = {})
{
    // Figures never wrap, so an amount stays on one line at the right of its row. The object name
    // is set only when one is given.
    QLabel *label = textLabel(text, role, colour, nullptr, Wrap::No);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// A row of the invoice's lines and totals: the label, and the amount at the right.
ListRow *figureRow(const QString &label, QLabel *figure, const QString &name, bool dense, bool bold)
{
    auto *row = new ListRow(label);
    row->setObjectName(name);
    row->setClickable(false);
    // Callers pass dense for the item lines and "Paid", and bold for "Total" and "Still to pay".
    // Bold makes the label use the heading type role.
    row->setDense(dense);
    if (bold)
        row->setTitleRole(Brand::Type::heading);
    row->addTrailing(figure);
    return row;
}

ListRow *paymentRow(const Record &payment)
{
    // A reversed payment adds " · Reversed by the school" to its subtitle, uses the muted undo
    // icon and strikes through its title, but its amount is still shown.
    const bool reversed = b(payment, "reversed"_L1);
    // Underscores in the method become spaces, so "bank_transfer" reads "bank transfer".
    const QString method = s(payment, "method"_L1).replace(u'_', u' ');
    // The subtitle joins the day paid and the method.
    QString subtitle = joinFacts({dayText(s(payment, "paid_on"_L1)), method});
    if (reversed)
        subtitle += u" · Reversed by the school"_s;
    auto *row = new ListRow(u"Receipt "_s + s(payment, "receipt_no"_L1), subtitle);
    row->setObjectName(u"payment-row"_s);
    row->setProperty("reversed", reversed);
    row->setClickable(false);
    if (reversed)
        row->setIcon(u"undo"_s, Brand::muted);
    else
        row->setIcon(u"check_circle_outline"_s, Brand::pillGoodFg);
    row->setTitleStruck(reversed);
    row->addTrailing(amount(moneyText(payment, "amount"_L1), Brand::Type::body, Brand::bodyText));
    return row;
}

QWidget *buildInvoice(const Record &invoice, const AsyncAction &reload)
{
    const QString issued = s(invoice, "issued_on"_L1);
    const QString due = s(invoice, "due_on"_L1);
    // The pill shows the service's status_label. Its tone comes from the raw status through
    // invoiceTone.
    auto *status = new Pill(s(invoice, "status_label"_L1), invoiceTone(s(invoice, "status"_L1)));
    status->setObjectName(u"invoice-status"_s);
    auto *title =
        new PageTitle(u"Invoice "_s + s(invoice, "number"_L1),
                      joinFacts({s(invoice, "school"_L1), s(invoice, "term"_L1),
                                 issued.isEmpty() ? QString() : u"Issued "_s + dayText(issued),
                                 due.isEmpty() ? QString() : u"Due "_s + dayText(due)}),
                      status);

    // Each invoice line gives one dense row. Total, Paid and Still to pay are then read from the
    // invoice's own fields and are not summed from the lines.
    QList<QWidget *> lines;
    for (const Record &line : list(invoice, "lines"_L1)) {
        lines << figureRow(s(line, "label"_L1),
                           amount(moneyText(line, "amount"_L1), Brand::Type::body, Brand::bodyText),
                           u"invoice-line"_s, true, false);
    }
    lines << figureRow(u"Total"_s,
                       amount(moneyText(invoice, "total"_L1), Brand::Type::bodyBold, Brand::navy),
                       u"invoice-total"_s, false, true);
    lines << figureRow(u"Paid"_s,
                       amount(moneyText(invoice, "paid"_L1), Brand::Type::body, Brand::bodyText),
                       u"invoice-paid"_s, true, false);
    lines << figureRow(
        u"Still to pay"_s,
        amount(moneyText(invoice, "balance"_L1), Brand::Type::bodyBold, Brand::pillWarnFg),
        u"invoice-balance"_s, false, true);
    // This section gets no empty text, because it always holds at least the three total rows.
    auto *linesSection = new Section(u"What it is for"_s, lines);
    linesSection->setObjectName(u"invoice-lines"_s);

    QList<QWidget *> payments;
    for (const Record &payment : list(invoice, "payments"_L1))
        payments << paymentRow(payment);
    auto *paymentSection =
        new Section(u"Payments received"_s, payments, u"No payments recorded yet."_s);
    paymentSection->setObjectName(u"invoice-payments"_s);

    QLabel *note =
        textLabel(u"Payments are recorded by the school. Ask the school office about how to pay."_s,
                  Brand::Type::body, Brand::muted);
    note->setObjectName(u"invoice-note"_s);
    // The reload passed in by the loader becomes the body's refresh.
    return new PageBody({title, linesSection, paymentSection, note}, reload, InvoicePage::maxWidth);
}

} // namespace

InvoicePage::InvoicePage(Session &session, qint64 childId, qint64 invoiceId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"invoice-page"_s);
    Api *api = &session.api();
    // The fetch loads /children/<childId>/invoices/<invoiceId> and reads the reply as one record.
    // The build lambda captures nothing, so it never touches the page.
    m_loader = new Loader(
        [api, childId, invoiceId]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting = api->get(u"/children/"_s + pathSegment(childId) +
                                                       u"/invoices/"_s + pathSegment(invoiceId));
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [](const Record &invoice, const AsyncAction &reload) -> QWidget * {
            return buildInvoice(invoice, reload);
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

} // namespace korvid
