/*
 * Builds the hand-in section of an assignment page and runs its single submit request. The
 * constructor lays out the error line, the answer editor, the files block and the send button. The
 * files block holds the handed-in chips from FileChips, plus a flow row of picked-file chips
 * followed by "Add files". Each change of state (picking, removing a pick, marking a handed-in
 * file, sending, a new assignment) ends in rebuild. rebuild rereads m_fieldErrors, m_busy,
 * m_sentPercent and the submission type to set texts, visibility and enabled state. _pick and
 * _submit are coroutines started with detach, and both check a QPointer after each await because
 * the form may be gone by then.
 */
#include "screens/assignments/hand_in_form.h"

#include "settings.h"

#include "async.h"
#include "brand.h"
#include "platform.h"
#include "screens/assignments/file_chips.h"
#include "screens/assignments/parts.h"
#include "session.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/layouts.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Logical pixels: padding around the form, space between blocks, space under a field's label, and
// space above a field's error line.
constexpr int contentPadding = 18;
constexpr int blockGap = 14;
constexpr int labelGap = 6;
constexpr int errorLineGap = 4;

// _submit picks one of these from the reply: "late" is checked before "resubmitted", and the plain
// notice is the fallback.
const QString handedInNotice = u"Handed in. Well done."_s;
const QString lateNotice = u"Handed in (late)."_s;
const QString changedNotice = u"Your changes have been handed in."_s;

// A fixed-size button with an 18-pixel icon tinted `tint`; `kind` is stored as the "kind"
// property.
QPushButton *button(const QString &text, const char *kind, const QString &icon, QRgb tint)
{
    auto *b = new QPushButton(text);
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setIcon(Brand::icon(icon, tint));
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace

HandInForm::HandInForm(Session &session, QString schoolSlug, Record assignment, AsyncAction onDone,
                       QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
    , m_assignment(std::move(assignment))
    , m_onDone(std::move(onDone))
{
    setObjectName(u"hand-in-form"_s);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    column->setSpacing(blockGap);

    // 1. The messages of the last refusal.
    m_errors = textLabel({}, Brand::Type::bodyMedium, Brand::error, content);
    m_errors->setObjectName(u"hand-in-errors"_s);
    column->addWidget(m_errors);

    // 2. The written answer.
    m_bodyBlock = new QWidget(content);
    auto *bodyColumn = new QVBoxLayout(m_bodyBlock);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto *bodyLabel =
        textLabel(u"Your answer"_s, Brand::Type::fieldLabel, Brand::navy, m_bodyBlock, Wrap::No);
    bodyColumn->addWidget(bodyLabel);
    bodyColumn->addSpacing(labelGap);
    m_body = new QPlainTextEdit(m_bodyBlock);
    m_body->setObjectName(u"hand-in-body"_s);
    m_body->setAccessibleName(u"Your answer"_s);
    // Tab moves the focus on instead of typing a tab character into the answer.
    m_body->setTabChangesFocus(true);
    // The red border follows the "error" property, which rebuild sets from the "body" message.
    m_body->setStyleSheet(u"QPlainTextEdit[error=\"true\"] { border: 1px solid %1; }"
                          "QPlainTextEdit[error=\"true\"]:focus { border: 2px solid %1; }"_s.arg(
                              Brand::css(Brand::error)));
    // Fills the answer from the existing submission only here; setAssignment never touches m_body,
    // so a reload keeps what was typed.
    if (const auto sub = submission())
        m_body->setPlainText(s(*sub, "body"_L1));
    bodyColumn->addWidget(m_body);
    m_bodyError = textLabel({}, Brand::Type::caption, Brand::error, m_bodyBlock);
    m_bodyError->setObjectName(u"hand-in-body-error"_s);
    m_bodyError->setContentsMargins(0, errorLineGap, 0, 0);
    bodyColumn->addWidget(m_bodyError);
    growWithText(m_body, minLines, maxLines);
    column->addWidget(m_bodyBlock);

    // 3. Files: those already handed in, those picked, and "Add files".
    m_filesBlock = new QWidget(content);
    auto *filesColumn = new QVBoxLayout(m_filesBlock);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    filesColumn->setSpacing(blockGap);
    m_handedHeading = textLabel(u"Files already handed in"_s, Brand::Type::bodyStrong, Brand::navy,
                                m_filesBlock, Wrap::No);
    filesColumn->addWidget(m_handedHeading);
    m_pickedRow = new QWidget(m_filesBlock);
    m_pickedRow->setObjectName(u"picked-files"_s);
    // Uses the same gaps as FileChips, so the picked row spaces its chips like the handed-in row.
    m_pickedFlow = new FlowLayout(FileChips::gap, FileChips::gap, m_pickedRow);
    m_pickedFlow->setContentsMargins(0, 0, 0, 0);
    m_add = button(u"Add files"_s, "outlined", u"attach_file"_s, Brand::navy);
    m_add->setObjectName(u"add-files"_s);
    // As high as the chips beside it.
    m_add->setFixedHeight(assignments::Chip::height);
    m_add->setStyleSheet(u"QPushButton { padding: 0 14px; }"_s);
    // m_add starts as the only item; rebuildPicked takes it out and adds it back after the chips,
    // so it always stays last.
    m_pickedFlow->addWidget(m_add);
    connect(m_add, &QPushButton::clicked, this, [this] { detach(_pick()); });
    filesColumn->addWidget(m_pickedRow);
    column->addWidget(m_filesBlock);

    // 4. Send.
    m_send = button(u"Hand in"_s, "filled", u"send"_s, Brand::white);
    m_send->setObjectName(u"hand-in"_s);
    connect(m_send, &QPushButton::clicked, this, [this] { detach(_submit()); });
    column->addWidget(m_send, 0, Qt::AlignLeft);

    // m_title is looked up by object name and may be null; rebuild checks before using it.
    m_section = new Section(u"Hand in your work"_s, {content}, {}, this);
    m_title = m_section->findChild<QLabel *>(u"section-title"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_section);

    // rebuildHandedIn must run first, because rebuild shows the heading only when m_handedChips
    // exists.
    rebuildHandedIn();
    rebuild();
}

std::optional<Record> HandInForm::submission() const
{
    // No "submission" object means nothing has been handed in yet, so the form is in "hand in"
    // mode rather than "change" mode.
    return obj(m_assignment, "submission"_L1);
}

QString HandInForm::type() const
{
    return s(m_assignment, "submission_type"_L1);
}

void HandInForm::setAssignment(const Record &assignment)
{
    m_assignment = assignment;
    rebuildHandedIn();
    rebuild();
}

QString HandInForm::errorBlock(const FieldMessages &errors)
{
    return errors.distinctMessages().join(u'\n');
}

void HandInForm::rebuild()
{
    const bool changing = submission().has_value();
    if (m_title)
        m_title->setText(changing ? u"Change your work"_s : u"Hand in your work"_s);

    m_errors->setText(errorBlock(m_fieldErrors));
    m_errors->setVisible(!m_fieldErrors.isEmpty());

    // The answer hides only for "file" and the files only for "text"; any other value, ""
    // included, shows both.
    m_bodyBlock->setVisible(type() != "file"_L1);
    const QString bodyError = m_fieldErrors.value(u"body"_s);
    m_bodyError->setText(bodyError);
    m_bodyError->setVisible(!bodyError.isEmpty());
    // Re-polishing is done only when the flag actually changes; a property selector in a
    // stylesheet is not re-evaluated by setProperty alone.
    if (m_body->property("error").toBool() != !bodyError.isEmpty()) {
        m_body->setProperty("error", !bodyError.isEmpty());
        m_body->style()->unpolish(m_body);
        m_body->style()->polish(m_body);
    }

    m_filesBlock->setVisible(type() != "text"_L1);
    m_handedHeading->setVisible(m_handedChips != nullptr);
    rebuildPicked();
    // Disabling the focused button would hand the focus to the next widget in the window as
    // if the user had pressed Tab; the form keeps it instead.
    if (m_busy && (m_send->hasFocus() || m_add->hasFocus())) {
        // The form takes the focus itself so it can hold it; it keeps ClickFocus from then on.
        setFocusPolicy(Qt::ClickFocus);
        setFocus(Qt::OtherFocusReason);
    }
    m_add->setEnabled(!m_busy);
    m_send->setEnabled(!m_busy);
    // For example, at 42 the button reads "Sending... 42 %" until the reply arrives.
    if (m_busy && m_sentPercent)
        m_send->setText(u"Sending... %1 %"_s.arg(*m_sentPercent));
    else if (m_busy)
        m_send->setText(u"Sending..."_s);
    else
        m_send->setText(changing ? u"Hand in changes"_s : u"Hand in"_s);
}

// The handed-in chips are replaced wholesale on every call, and m_removed is passed in so the
// marks survive a reload of the assignment.
void HandInForm::rebuildHandedIn()
{
    if (m_handedChips) {
        m_handedChips->hide();
        m_handedChips->deleteLater(); // it may be what runs this
        m_handedChips = nullptr;
    }
    const auto sub = submission();
    const QList<Record> files = sub ? list(*sub, "files"_L1) : QList<Record>{};
    // With no handed-in files no chips are made, and m_handedChips stays null so rebuild hides the
    // heading.
    if (files.isEmpty())
        return;
    m_handedChips = new FileChips(
        m_session.api(), files, [this](qint64 id) { toggleRemoved(id); }, m_removed, m_filesBlock);
    m_handedChips->setObjectName(u"handed-in-files"_s);
    // The chips are recreated on each reload, so their download notices are tied to the
    // longer-lived form.
    m_handedChips->setNoticeContext(this);
    auto *filesColumn = static_cast<QVBoxLayout *>(m_filesBlock->layout());
    // Placed directly below the heading, at the heading's index plus one.
    filesColumn->insertWidget(filesColumn->indexOf(m_handedHeading) + 1, m_handedChips);
}

// Recreates every picked chip from m_picked, so the chips and their indices always match the list.
void HandInForm::rebuildPicked()
{
    for (QWidget *chip : std::as_const(m_pickedChips)) {
        m_pickedFlow->removeWidget(chip);
        chip->hide();
        chip->deleteLater(); // its own delete control may be what runs this
    }
    m_pickedChips.clear();
    m_pickedFlow->removeWidget(m_add);
    for (qsizetype n = 0; n < m_picked.size(); ++n) {
        const UploadFile &file = m_picked[n];
        auto *chip = new assignments::Chip(u"upload_file"_s,
                                           file.name + u" ("_s + fileSize(file.bytes.size()) + u')',
                                           m_pickedRow);
        chip->setObjectName(u"picked-file"_s);
        chip->setDeleteControl(u"close"_s, u"Remove this file"_s);
        // Captures the index, not the file. For example, removing b (n = 1) from [a, b, c] leaves
        // [a, c], and rebuild renumbers them 0 and 1. The bound check ignores a signal from a chip
        // already out of date.
        connect(chip, &assignments::Chip::deleteClicked, this, [this, n] {
            if (n < m_picked.size()) {
                m_picked.removeAt(n);
                rebuild();
            }
        });
        m_pickedFlow->addWidget(chip);
        m_pickedChips.append(chip);
    }
    m_pickedFlow->addWidget(m_add);
}

// m_removed keeps marking order, which becomes the remove_file[k] order. For example, marking 7
// then 3 sends remove_file[0]=7 and remove_file[1]=3; unmarking 7 moves 3 to index 0.
void HandInForm::toggleRemoved(qint64 id)
{
    if (m_removed.contains(id))
        m_removed.removeAll(id);
    else
        m_removed.append(id);
    if (m_handedChips)
        m_handedChips->setRemoved(m_removed);
    rebuild();
}

QCoro::Task<> HandInForm::_pick()
{
    QPointer<HandInForm> self(this);
    const QList<PickedFile> files = co_await platform::filePicker().pickFiles(window());
    // A cancelled picker returns no files, and nothing changes.
    if (!self || files.isEmpty())
        co_return;
    for (const PickedFile &file : files)
        m_picked.append(UploadFile{QFileInfo(file.name).fileName(), file.bytes});
    rebuild();
}

QCoro::Task<> HandInForm::_submit()
{
    // A second press while a send runs does nothing.
    if (m_busy)
        co_return;
    QPointer<HandInForm> self(this);
    m_busy = true;
    m_fieldErrors.clear();
    // Shows "Sending..." and disables both buttons before the size check or any await.
    rebuild();

    // The service takes at most this much in one hand-in: said here, before anything is sent.
    qint64 total = 0;
    for (const UploadFile &file : std::as_const(m_picked))
        total += file.bytes.size();
    // The limit is in bytes; the message shows it in whole MB, for example 20971520 / 1048576 =
    // 20. The "_" key belongs to no field, so the message shows only in the block above the
    // fields.
    if (total > settings::uploadRequestLimitBytes()) {
        m_fieldErrors = {
            {u"_"_s, u"The files together are larger than %1 MB. Remove some and "
                     "try again."_s.arg(settings::uploadRequestLimitBytes() / (1024 * 1024))}};
        m_busy = false;
        rebuild();
        co_return;
    }

    // "body" is sent even when the answer is hidden for "file".
    FormFields fields{{u"body"_s, m_body->toPlainText()}};
    for (qsizetype k = 0; k < m_removed.size(); ++k)
        fields.append({u"remove_file[%1]"_s.arg(k), QString::number(m_removed[k])});
    // The session outlives every page: safe to hold across the awaits.
    Api &api = m_session.api();
    // A copy on the coroutine frame; the reload it runs may replace or delete the form, which the
    // self check after the try handles.
    const AsyncAction onDone = m_onDone;

    // How far the upload has come shows on the button while files go out.
    TransferWatch watch;
    // Without picked files nothing reports progress, and the button stays at plain "Sending...".
    if (!m_picked.isEmpty()) {
        connect(&watch, &TransferWatch::percentChanged, this, [this](int percent) {
            // A report arriving after the send ended must not overwrite the restored button text.
            if (!m_busy)
                return;
            m_sentPercent = percent;
            m_send->setText(u"Sending... %1 %"_s.arg(percent));
        });
    }
    const QString fileField = u"work[]"_s;
    try {
        const QString path =
            assignments::assignmentPath(m_schoolSlug, i(m_assignment, "id"_L1)) + u"/submit"_s;
        // The request gets its own list, held on the frame for the length of the await.
        const QList<UploadFile> files = m_picked;
        const QJsonValue answer = co_await api.postFiles(path, fields, fileField, files, &watch);
        if (!self)
            co_return;
        m_sentPercent.reset();
        const Record reply = asMap(answer);
        if (b(reply, "late"_L1))
            toast(this, lateNotice);
        else if (b(reply, "resubmitted"_L1))
            toast(this, changedNotice);
        else
            toast(this, handedInNotice);
        // Only the picks and marks are forgotten; the typed answer stays.
        m_picked.clear();
        m_removed.clear();
        if (m_handedChips)
            m_handedChips->setRemoved(m_removed);
        // m_busy is still true here, so the buttons stay disabled while the page reloads.
        if (onDone)
            co_await onDone();
    } catch (const ApiException &e) {
        if (self)
            m_fieldErrors = e.formMessages();
    } catch (...) {
        // Not shown; the form is ready for another try below.
    }
    if (!self)
        co_return;
    // Reached after success and after either failure, so the form is always ready again.
    m_busy = false;
    m_sentPercent.reset();
    rebuild();
}

} // namespace korvid
