// ExamReviewPage and its cards: the marked answers of one attempt.
#include "brand.h"
#include "screens/exams.h"
#include "screens/exams/parts.h"
#include "session.h"
#include "ui/icon_view.h"

#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace exams {
namespace {

// Pixel spacing for the review cards: padding inside a card, the gap between its blocks, the gap
// between option lines, the gap between an option's icon and its label, the icon's side, and the
// gap between cards.
constexpr int cardPadding = 18;
constexpr int cardGap = 12;
constexpr int optionGap = 8;
constexpr int iconGap = 10;
constexpr int optionIconSize = 20;
constexpr int cardsApart = 14;

// One option of a marked choice question.
QWidget *optionLine(const Record &option, const QSet<qint64> &chosen)
{
    // The state comes from two facts. A correct option is always shown as right, even when it was
    // chosen. A chosen option that is not correct is wrong. Any other option is plain. So with
    // chosen {3} and option 3 correct, the line is "right" and its label gets "  (your answer)".
    const qint64 id = i(option, "id"_L1);
    const bool isChosen = chosen.contains(id);
    QString icon = u"radio_button_unchecked"_s;
    QRgb tint = Brand::optionOther;
    QString state = u"other"_s;
    if (b(option, "correct"_L1)) {
        icon = u"check_circle"_s;
        tint = Brand::optionRight;
        state = u"right"_s;
    } else if (isChosen) {
        icon = u"cancel"_s;
        tint = Brand::optionWrong;
        state = u"wrong"_s;
    }
    auto *line = new QWidget;
    line->setObjectName(u"review-option"_s);
    line->setProperty("optionId", id);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(iconGap);
    auto *mark = new IconView(icon, optionIconSize, tint, line);
    mark->setObjectName(u"option-icon"_s);
    mark->setProperty("state", state);
    mark->setFixedSize(optionIconSize, optionIconSize);
    auto *label = textLabel(s(option, "label"_L1) + (isChosen ? u"  (your answer)"_s : QString()),
                            Brand::Type::body, Brand::bodyText, line);
    label->setObjectName(u"option-label"_s);
    // The icon stays at the top so it lines up with the first line of a wrapping label; the label
    // takes the spare width (stretch 1).
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return line;
}

} // namespace
} // namespace exams

// Builds one card for a reviewed question from top to bottom. After the header and the prompt,
// each block is added only when its data is there, so a question with only a prompt gives a header
// and a prompt and nothing more.
QWidget *reviewCard(int number, const Record &question)
{
    using exams::named;
    auto *card = new Card;
    card->setObjectName(u"review-card"_s);
    card->setProperty("number", number);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(exams::cardPadding, exams::cardPadding, exams::cardPadding,
                               exams::cardPadding);
    column->setSpacing(exams::cardGap);

    // 1. Header: the number, the marks, right or not.
    auto *header = new QHBoxLayout;
    header->setSpacing(exams::cardGap);
    header->addWidget(textLabel(u"Question "_s + QString::number(number), Brand::Type::bodyStrong,
                                Brand::muted, card, Wrap::No),
                      1);
    // The marks label appears only when sn gives marks_awarded; for example, 2 with marks 3 reads
    // "2 / 3".
    if (const auto awarded = sn(question, "marks_awarded"_L1)) {
        header->addWidget(named(textLabel(*awarded + u" / "_s + s(question, "marks"_L1),
                                          Brand::Type::bodyBold, Brand::navy, card, Wrap::No),
                                u"review-marks"_s));
    }
    const QJsonValue correct = question.value("correct"_L1);
    // Only a JSON boolean gives a pill; a missing or null "correct" leaves the header without one.
    if (correct.isBool()) {
        auto *pill = correct.toBool() ? new Pill(u"Right"_s, PillTone::good, card)
                                      : new Pill(u"Not right"_s, PillTone::bad, card);
        header->addWidget(named(pill, u"review-pill"_s));
    }
    column->addLayout(header);

    // 2. The prompt.
    column->addWidget(named(
        exams::selectableText(s(question, "prompt"_L1), Brand::Type::cardTitle, Brand::navy, card),
        u"review-prompt"_s));

    // 3, 4. The options, with what was chosen.
    const QJsonValue yours = question.value("your_answer"_L1);
    // chosenOptions reads only an array, so a written answer (a string) gives no chosen ids. An
    // array item that is not an integer is counted as id 0. The set makes each lookup in
    // optionLine direct.
    const QList<qint64> chosenList = chosenOptions(yours);
    const QSet<qint64> chosen(chosenList.cbegin(), chosenList.cend());
    const QList<Record> options = listOrEmpty(question, "options"_L1);
    if (!options.isEmpty()) {
        auto *optionsColumn = new QVBoxLayout;
        optionsColumn->setSpacing(exams::optionGap);
        for (const Record &option : options)
            optionsColumn->addWidget(exams::optionLine(option, chosen));
        column->addLayout(optionsColumn);
    }

    // 5. A written answer.
    if (yours.isString()) {
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(textLabel(u"Your answer"_s, Brand::Type::heading, Brand::navy, card));
        const QString text = yours.toString();
        // An empty string still shows the block, with "(no answer)" in muted, non-selectable text.
        QLabel *answer =
            text.isEmpty() ? textLabel(u"(no answer)"_s, Brand::Type::body, Brand::muted, card)
                           : exams::selectableText(text, Brand::Type::body, Brand::bodyText, card);
        block->addWidget(named(answer, u"review-your-answer"_s));
        column->addLayout(block);
    }

    // 6. What would have been accepted.
    const QStringList accepted = textsOf(question.value("accepted_answers"_L1));
    // An empty list from textsOf leaves the line out. Otherwise the texts are joined with commas,
    // e.g. "Accepted: 4, four".
    if (!accepted.isEmpty()) {
        column->addWidget(named(textLabel(u"Accepted: "_s + accepted.join(u", "_s),
                                          Brand::Type::bodyStrong, Brand::success, card),
                                u"review-accepted"_s));
    }

    // 7, 8. The teacher's word and the explanation.
    const QString feedback = s(question, "feedback"_L1);
    if (!feedback.isEmpty()) {
        // The feedback and the explanation are each left out when their text is empty.
        column->addWidget(
            named(textLabel(u"Teacher: "_s + feedback, Brand::Type::body, Brand::bodyText, card),
                  u"review-feedback"_s));
    }
    const QString explanation = s(question, "explanation"_L1);
    if (!explanation.isEmpty()) {
        column->addWidget(named(textLabel(explanation, Brand::Type::body, Brand::muted, card),
                                u"review-explanation"_s));
    }
    return card;
}

ExamReviewPage::ExamReviewPage(Session &session, QString schoolSlug, qint64 examId,
                               qint64 attemptId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"exam-review-page"_s);
    Api *api = &session.api();
    m_loader = new Loader(
        [api, slug = std::move(schoolSlug), examId, attemptId]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting =
                api->get(exams::examPath(slug, examId) + u"/attempts/"_s + pathSegment(attemptId) +
                         u"/review"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [](const Record &review, const AsyncAction &) -> QWidget * {
            // The title joins score, max_score and percent as text; for example, 7, 10 and 70 give
            // "7 out of 10 (70%)".
            QList<QWidget *> children{new PageTitle(s(review, "score"_L1) + u" out of "_s +
                                                    s(review, "max_score"_L1) + u" ("_s +
                                                    s(review, "percent"_L1) + u"%)"_s)};
            const QList<Record> questions = listOrEmpty(review, "questions"_L1);
            auto *cards = new QWidget;
            auto *column = new QVBoxLayout(cards);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(exams::cardsApart);
            // Cards are numbered from 1, in the order the questions arrive.
            for (int n = 0; n < questions.size(); ++n)
                column->addWidget(reviewCard(n + 1, questions[n]));
            children << cards;
            // No reload action is given to this body.
            return new PageBody(children, {}, maxWidth);
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

} // namespace korvid
