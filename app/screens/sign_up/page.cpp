/*
 * Drives the registration page. _load fetches the options asynchronously. _rebuild chooses a step
 * (spinner, load error, paused, kind list or form) from the options, the load error and the chosen
 * kind, and replaces the step widget only when that choice changes. Text editors live in
 * m_controllers and move to the hidden m_park before a step widget is thrown away, so they outlive
 * it. _submit sends requestFields, with the picked document for kinds that need one, then shows a
 * success dialog, returns to the root page and hands the token and user to the session. State
 * changes made here are followed by _refresh, directly or through _rebuild.
 */
#include "screens/sign_up/parts.h"

using namespace Qt::StringLiterals;

namespace korvid {

using namespace signup;

// ---- SignUpPage -------------------------------------------------------------------------

const QString SignUpPage::checkFieldsMessage =
    QStringLiteral("Please check the highlighted fields.");

// Builds the parts that stay for the page's life: the hidden park, the top row with the back link,
// and the step host inside the frame. The steps themselves go into m_stepLayout from _rebuild.
SignUpPage::SignUpPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("sign-up"));
    // Never shown: it only holds editors between steps, so deleting a step's widget does not
    // delete them.
    m_park = new QWidget(this);
    m_park->setObjectName(QStringLiteral("sign-up-park"));
    m_park->hide();

    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("sign-up-top"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(24, 16, 24, 0);
    m_backLink = new QPushButton(backToSignIn);
    m_backLink->setObjectName(QStringLiteral("back-link"));
    m_backLink->setProperty("kind", QStringLiteral("text"));
    m_backLink->setIcon(Brand::icon(QStringLiteral("arrow_back"), Brand::brandBlue));
    m_backLink->setIconSize(QSize(18, 18));
    m_backLink->setCursor(Qt::PointingHandCursor);
    // _back steps from the form to the kind list before it leaves the page.
    connect(m_backLink, &QPushButton::clicked, this, [this] { _back(); });
    topRow->addWidget(m_backLink);
    topRow->addStretch(1);

    m_stepHost = new QWidget;
    m_stepHost->setObjectName(QStringLiteral("sign-up-step"));
    m_stepLayout = new QVBoxLayout(m_stepHost);
    m_stepLayout->setContentsMargins(0, 0, 0, 0);
    m_stepLayout->setSpacing(0);

    // The frame's column is formWidth, the widest content of any step.
    auto *frame = new AuthFrame({m_stepHost}, formWidth, top, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // Started without waiting. _load first rebuilds with no options and no error, so the spinner
    // shows at once.
    detach(_load());
}

SignUpPage::~SignUpPage() = default;

// A linear search of m_choices. It gives nullopt both for an unknown key and for a key with
// nothing chosen yet.
std::optional<QString> SignUpPage::choice(const QString &key) const
{
    for (const auto &[k, v] : m_choices) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

// Fields go out in a fixed order: kind (empty when none), text editors in m_controllerOrder,
// chosen drop-downs, ticked checks as "1", then device name, platform and app version. Drop-downs
// with nothing chosen and unticked checks are left out rather than sent empty.
FormFields SignUpPage::requestFields() const
{
    FormFields fields;
    fields.append({QStringLiteral("kind"), m_kind.value_or(QString())});
    for (const QString &key : m_controllerOrder) {
        // A key with no editor gives an empty text, since editorText returns nothing for a null
        // widget.
        const QString text = editorText(m_controllers.value(key));
        // Passwords go as typed: a space may be part of them.
        fields.append({key, key.contains("password"_L1) ? text : text.trimmed()});
    }
    for (const auto &[key, value] : m_choices) {
        if (value)
            fields.append({key, *value});
    }
    for (const auto &[key, ticked] : m_checks) {
        if (ticked)
            fields.append({key, QStringLiteral("1")});
    }
    fields.append({QStringLiteral("device_name"), Api::deviceName()});
    fields.append({QStringLiteral("platform"), QStringLiteral("windows")});
    fields.append({QStringLiteral("app_version"), QString::fromLatin1(settings::appVersion)});
    return fields;
}

// The class drop-down computes its list from the chosen stage on every call. Other drop-downs
// return the list stored with them, and an unknown key gets none.
Options SignUpPage::optionsFor(const QString &key) const
{
    for (const auto &drop : m_drops) {
        if (drop->key == key)
            return drop->classes ? _classOptions() : drop->options;
    }
    return {};
}

// False while no kind is chosen, since an empty optional compares unequal to any text.
bool SignUpPage::_needsDoc() const
{
    return m_kind == "professional"_L1 || m_kind == "school"_L1 || m_kind == "organisation"_L1;
}

// Empty when the options are not loaded, no kind is chosen, or the kind is not among the "kinds"
// records.
QString SignUpPage::_kindTitle() const
{
    if (!m_options || !m_kind)
        return {};
    for (const Record &entry : listOrEmpty(*m_options, "kinds"_L1)) {
        if (s(entry, "kind"_L1) == *m_kind)
            return s(entry, "title"_L1);
    }
    return {};
}

// Reads one options member, which the server may send as an array or as an object. The result is
// empty when options are not loaded or the member is missing or of another type.
Options SignUpPage::_optionsOf(const QString &member) const
{
    if (!m_options)
        return {};
    const QJsonValue value = m_options->value(member);
    Options out;
    if (value.isArray()) {
        // A list of records ("id", "name") or of texts (each both key and label).
        for (const QJsonValue item : value.toArray()) {
            if (item.isObject()) {
                const Record record = item.toObject();
                out.append({s(record, "id"_L1), s(record, "name"_L1)});
            } else if (!item.isNull() && !item.isUndefined()) {
                const QString text = textOf(item);
                out.append({text, text});
            }
        }
    } else if (value.isObject()) {
        // Option key -> label, in the order of the answer.
        const Record map = value.toObject();
        // Keys recorded by readRegisterOptions come first, and recorded keys the map lacks are
        // dropped. Any key found only in the map follows in the map's own (sorted) order, e.g.
        // recorded [b, a, z] and map {a, b, c} give b, a, c.
        QStringList keys = m_keyOrder.value(member);
        keys.removeIf([&](const QString &key) { return !map.contains(key); });
        for (const QString &key : map.keys()) {
            if (!keys.contains(key))
                keys.append(key);
        }
        for (const QString &key : keys)
            out.append({key, textOf(map.value(key))});
    }
    return out;
}

// Classes depend on the stage chosen in the "child_level" drop-down. The level whose "id" matches
// supplies its "classes" list, each scalar serving as both key and label. No stage, no options or
// no matching level gives an empty list.
Options SignUpPage::_classOptions() const
{
    const std::optional<QString> stage = choice(QStringLiteral("child_level"));
    if (!stage || !m_options)
        return {};
    for (const Record &level : listOrEmpty(*m_options, "child_levels"_L1)) {
        if (s(level, "id"_L1) != *stage)
            continue;
        Options out;
        for (const QJsonValue item : level.value("classes"_L1).toArray()) {
            // Nested arrays, objects and nulls are not taken as class names.
            if (item.isNull() || item.isUndefined() || item.isArray() || item.isObject())
                continue;
            const QString name = textOf(item);
            out.append({name, name});
        }
        return out;
    }
    return {};
}

// ---- loading ----------------------------------------------------------------------------

QCoro::Task<> SignUpPage::_load()
{
    // The page can be deleted while the request is in flight; self turns null then and is checked
    // after the await.
    QPointer<SignUpPage> self(this);
    // Clearing the error makes a retry show the spinner while the request runs again.
    m_loadError.reset();
    _rebuild();
    Api &api = m_session.api();
    const QString optionsPath = QStringLiteral("/auth/register-options");
    std::optional<detail::RegisterOptions> loaded;
    QString error;
    try {
        const OrderedReply reply = co_await api.getOrdered(optionsPath);
        loaded = detail::readRegisterOptions(reply);
    } catch (const ApiException &e) {
        error = e.message;
    } catch (...) {
        // Any other failure gets the generic loader message.
        error = Loader::genericError;
    }
    // Nothing of a deleted page may be touched.
    if (!self)
        co_return;
    // A failed load leaves any options already held as they were and only records the error.
    if (loaded) {
        m_options = loaded->record;
        m_keyOrder = loaded->keyOrder;
    } else {
        m_loadError = error;
    }
    _rebuild();
}

// ---- steps ------------------------------------------------------------------------------

void SignUpPage::_back()
{
    // From the form, Back returns to the kind list. From the kind list it leaves the page, popping
    // it when the stack holds more than one page, or else asking the owner to close it.
    if (m_kind) {
        m_kind.reset();
        _rebuild();
        return;
    }
    PageStack *stack = PageStack::of(this);
    if (stack && stack->depth() > 1)
        stack->pop();
    else
        Q_EMIT closeRequested();
}

void SignUpPage::_chooseKind(const QString &kind)
{
    // Messages from the previous kind's form would not match this one, so they are cleared.
    m_kind = kind;
    m_formError.reset();
    m_fieldErrors.clear();
    _rebuild();
}

void SignUpPage::_parkEditors()
{
    // Every editor, not only those of the current form, moves into the park, so typed text
    // survives when the step widget is deleted. The parent check skips editors already there.
    for (QWidget *editor : std::as_const(m_controllers)) {
        if (editor->parentWidget() != m_park)
            editor->setParent(m_park);
    }
}

// Steps are chosen in priority order. No options means loading, or loadFailed after an error;
// options with "open" false mean paused; no kind means the kind list; otherwise the form. The step
// widget is rebuilt only when this choice or the form's kind changes, so a call with nothing
// changed just refreshes. E.g. choosing "school" on the kind list moves want from kinds to form
// and builds the form, but a later call while still on that form does not rebuild it.
void SignUpPage::_rebuild()
{
    Step want = Step::form;
    if (!m_options)
        want = m_loadError ? Step::loadFailed : Step::loading;
    else if (!b(*m_options, "open"_L1))
        want = Step::paused;
    else if (!m_kind)
        want = Step::kinds;
    const QString wantKind = m_kind.value_or(QString());
    // m_built forces the first build, whatever m_step was set to.
    if (!m_built || want != m_step || (want == Step::form && wantKind != m_builtKind)) {
        m_step = want;
        m_builtKind = wantKind;
        m_built = true;
        _parkEditors();
        if (m_current) {
            // Hidden now, deleted later: the old step may hold the button that called us.
            // Out of the tree at once, so nothing finds it any more.
            m_current->hide();
            m_stepLayout->removeWidget(m_current);
            m_current->setParent(nullptr);
            m_current->deleteLater();
        }
        // Handles into the old step are dropped; building the new step fills again the ones it
        // uses.
        m_formErrorBox.clear();
        m_submit.clear();
        m_chooseFile.clear();
        m_documentName.clear();
        m_classRow.clear();
        m_errorLines.clear();
        m_drops.clear();
        m_checkBoxes.clear();
        // The builders append their focusable widgets after the back link, in the order they
        // should be reached.
        m_tabChain = {m_backLink};
        m_current = _buildStep();
        m_stepLayout->addWidget(m_current);
        m_current->show();
        // Editors made for an earlier form come back in the order of this one.
        for (qsizetype n = 1; n < m_tabChain.size(); ++n) {
            // Null entries are skipped, so the chain is not linked across a gap.
            if (m_tabChain.at(n - 1) && m_tabChain.at(n))
                QWidget::setTabOrder(m_tabChain.at(n - 1), m_tabChain.at(n));
        }
        // A form opens with its first field ready for typing.
        if (m_step == Step::form && m_tabChain.size() > 1 && m_tabChain.at(1) && isVisible())
            m_tabChain.at(1)->setFocus(Qt::OtherFocusReason);
        // The chain is only needed while building, so it does not keep widgets of a step that may
        // later be deleted.
        m_tabChain.clear();
        // A new step starts scrolled to the top.
        if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("auth-scroll")))
            scroll->verticalScrollBar()->setValue(0);
    }
    _refresh();
}

// Loading and loadFailed share one builder, which tells them apart by m_loadError.
QWidget *SignUpPage::_buildStep()
{
    switch (m_step) {
    case Step::loading:
    case Step::loadFailed:
        return _loadingStep();
    case Step::paused:
        return _pausedStep();
    case Step::kinds:
        return _kindList();
    case Step::form:
        break;
    }
    return _form();
}

QWidget *SignUpPage::_loadingStep()
{
    QWidget *content = nullptr;
    if (m_loadError) {
        // Retry starts _load again, unless the page has been deleted meanwhile.
        content = new ErrorPanel(*m_loadError, [self = QPointer<SignUpPage>(this)] {
            if (self) {
                detach(self->_load());
            }
        });
        content->setObjectName(QStringLiteral("load-error"));
    } else {
        content = new QWidget;
        content->setObjectName(QStringLiteral("loading"));
        auto *box = new QVBoxLayout(content);
        box->setContentsMargins(32, 32, 32, 32);
        auto *spinner = new Spinner;
        spinner->setObjectName(QStringLiteral("su-spinner"));
        box->addWidget(spinner, 0, Qt::AlignCenter);
    }
    return centred(content, narrowStepWidth);
}

QWidget *SignUpPage::_pausedStep()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("paused"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBlock(QStringLiteral("Sign-ups are paused"), {}));
    auto *text = textLabel(QStringLiteral("New accounts cannot be created at the moment. Please "
                                          "try again later."),
                           Brand::Type::body, Brand::bodyText);
    text->setObjectName(QStringLiteral("paused-text"));
    column->addWidget(text);
    return centred(content, narrowStepWidth);
}

// Only reached with options loaded, since _rebuild chooses the kind list only then. Each entry of
// "kinds" becomes a card that chooses its kind when clicked and joins the tab chain in list order.
QWidget *SignUpPage::_kindList()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kind-list"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBlock(QStringLiteral("Create an account"),
                                 QStringLiteral("Who is this account for?")));
    QList<QWidget *> cards;
    for (const Record &entry : listOrEmpty(*m_options, "kinds"_L1)) {
        const QString kind = s(entry, "kind"_L1);
        auto *card = new KindCard(kindIcon(kind), s(entry, "title"_L1), s(entry, "summary"_L1));
        card->setObjectName(QStringLiteral("kind-") + kind);
        connect(card, &QAbstractButton::clicked, this, [this, kind] { _chooseKind(kind); });
        column->addWidget(card);
        column->addSpacing(kindCardGap);
        m_tabChain.append(card);
        cards.append(card);
    }
    // Up and Down move between the kinds, as in a list of choices.
    arrowKeys(cards, Qt::Vertical);
    // Each card is followed by kindCardGap (12), so 16 - 12 = 4 more makes a 16-pixel gap above
    // the note.
    column->addSpacing(16 - kindCardGap);
    auto *note = textLabel(QStringLiteral("Children do not sign up themselves: a parent creates "
                                          "their profile."),
                           Brand::Type::listSubtitle, Brand::muted);
    note->setObjectName(QStringLiteral("children-note"));
    column->addWidget(note);
    return centred(content, kindsWidth);
}

// ---- actions ----------------------------------------------------------------------------

QCoro::Task<> SignUpPage::_pickDoc()
{
    // The page may be deleted while the picker is open; self is checked after it returns.
    QPointer<SignUpPage> self(this);
    const QStringList types{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                            QStringLiteral("png")};
    std::optional<PickedFile> picked;
    try {
        picked = co_await platform::filePicker().pickFile(this, types);
    } catch (...) {
        co_return; // a file that cannot be read changes nothing
    }
    // A cancelled picker yields no file and keeps any document picked before.
    if (!self || !picked)
        co_return;
    // Only the name and bytes are kept, and the new file replaces any earlier one.
    m_document = UploadFile{picked->name, picked->bytes};
    _refresh();
}

QCoro::Task<> SignUpPage::_submit()
{
    // A second submit while one is running is ignored. m_busy is cleared at the end, on success
    // and on failure alike.
    if (m_busy)
        co_return;
    QPointer<SignUpPage> self(this);
    m_busy = true;
    m_formError.reset();
    m_fieldErrors.clear();
    _refresh();

    Session &session = m_session;
    const FormFields fields = requestFields();
    // A document picked for a kind that needs one is not sent after switching to a kind that does
    // not.
    const std::optional<UploadFile> document = _needsDoc() ? m_document : std::nullopt;
    // (Texts are made outside the co_await expressions: GCC 12 cannot hold a QStringLiteral
    // in a coroutine's awaited call.)
    const QString path = QStringLiteral("/auth/register");
    const QString fileField = QStringLiteral("document");
    try {
        QJsonValue data;
        if (document) {
            // How far the upload has come shows on the button while the document goes out.
            TransferWatch watch;
            // The watch lives only in this branch, so its reports end with the upload. Reports
            // that arrive after the submission has finished are dropped.
            connect(&watch, &TransferWatch::percentChanged, this, [this](int percent) {
                if (!m_busy)
                    return;
                m_sentPercent = percent;
                _refresh();
            });
            const QList<UploadFile> files{*document};
            data = co_await session.api().postFiles(path, fields, fileField, files, &watch);
            if (!self)
                co_return;
            // Once the upload is done, the button no longer shows a percentage.
            m_sentPercent.reset();
        } else {
            data = co_await session.api().post(path, fields);
        }
        if (!self)
            co_return;
        const Record reply = asMap(data);

        // A reply with "review" true means the account waits for approval, and that picks the
        // title.
        auto *card = new DialogCard(b(reply, "review"_L1) ? QStringLiteral("Application sent")
                                                          : QStringLiteral("Welcome to KORVID"),
                                    successTextWidth);
        card->setObjectName(QStringLiteral("modal-card"));
        auto *icon =
            new IconView(QStringLiteral("check_circle"), successIconSize, Brand::pillGoodFg);
        icon->setObjectName(QStringLiteral("success-icon"));
        // The icon goes above the card's content with a title gap below it, but only when the
        // card's layout is a vertical box.
        if (auto *cardColumn = qobject_cast<QVBoxLayout *>(card->layout())) {
            cardColumn->insertWidget(0, icon, 0, Qt::AlignLeft);
            cardColumn->insertSpacing(1, Brand::dialogTitleGap);
        }
        auto *message = textLabel(s(reply, "message"_L1), Brand::Type::body, Brand::bodyText);
        message->setObjectName(QStringLiteral("success-message"));
        message->setFixedWidth(successTextWidth);
        card->body()->addWidget(message);
        card->addButton(QStringLiteral("Continue"), ButtonKind::filled, 1);
        // Waits until the dialog is closed before leaving the page.
        co_await showModal(this, card);
        if (!self)
            co_return;

        // Back to the root, where the sign-in screen was; then the new account signs in and
        // the root switch replaces the sign-in screen.
        if (PageStack *stack = PageStack::of(this))
            stack->popToRoot();
        const QString token = s(reply, "token"_L1);
        // A reply without a "user" object hands an empty record to the session.
        const Record user = obj(reply, "user"_L1).value_or(Record{});
        co_await session.adopt(token, user);
        if (!self)
            co_return;
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_sentPercent.reset();
        // When the server sends messages for single fields, checkFieldsMessage replaces the
        // server's own message; with no field messages, the server's message is shown. The field
        // messages are kept by key for the form.
        m_formError = e.fields.isEmpty() ? e.message : checkFieldsMessage;
        m_fieldErrors = e.fields.toMap();
    } catch (...) {
        // An answer of an unexpected shape: the page keeps what it showed.
        if (!self)
            co_return;
        m_sentPercent.reset();
    }
    // Reached after success as well as after a handled failure.
    m_busy = false;
    _refresh();
}

} // namespace korvid
