/*
 * Builds the widgets of the registration form and keeps them in line with the page state. The row
 * builders (_text, _drop, _check, _documentRow) each make one field's row and record what _refresh
 * needs later: message lines in m_errorLines, drop-downs in m_drops, check boxes in m_checkBoxes,
 * and the focus order in m_tabChain. _form puts together the title, the error banner, the kind's
 * own fields from _kindFields, the shared personal fields, the optional document part, the ticks
 * and the submit button. User input goes into page state first (m_choices, m_checks,
 * m_showPassword), and then _refresh rewrites the widgets from that state. Text editors come from
 * c, which makes each key's editor once and reuses it in every later form.
 */
#include "screens/sign_up/parts.h"

using namespace Qt::StringLiterals;

namespace korvid {

using namespace signup;

namespace {

// The column of a field's row, "row-" + key, with its caption ("label-" + key) on top; the
// caller adds the control (the caption's buddy) and its message line.
struct Captioned {
    // The row's own layout. The caller appends the control and its message line below the caption
    // and the gap.
    QVBoxLayout *column;
    QLabel *caption;
};

// Names the row and gives it a column with no margins or spacing, holding the caption and a fixed
// Brand::fieldLabelGap. Any gap between the control and its message is the caller's to add.
Captioned captionedColumn(QWidget *row, const QString &key, const QString &label)
{
    row->setObjectName(QStringLiteral("row-") + key);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *caption = textLabel(label, Brand::Type::pill, Brand::bodyText);
    caption->setObjectName(QStringLiteral("label-") + key);
    column->addWidget(caption);
    column->addSpacing(Brand::fieldLabelGap);
    return {column, caption};
}

} // namespace

// Every heading has the object name "su-heading". The top margin headingGapAbove adds to the
// column's uniform fieldGap, so headings stand further from the field above than fields do from
// each other.
QWidget *SignUpPage::_heading(const QString &text)
{
    auto *label = textLabel(text, Brand::Type::formHeading, Brand::navy);
    label->setObjectName(QStringLiteral("su-heading"));
    label->setContentsMargins(0, headingGapAbove, 0, 0);
    return label;
}

// Returns the key's editor and makes it only on the first call. Later calls ignore `lines` and
// return the editor as first made, so a key first built single-line stays a QLineEdit. New editors
// start under m_park, the page's hidden holder. m_controllerOrder records the order in which they
// were first made.
QWidget *SignUpPage::c(const QString &key, int lines)
{
    // QMap::value gives nullptr for an unknown key, so only an editor that was already made is
    // returned here.
    if (QWidget *existing = m_controllers.value(key))
        return existing;
    QWidget *editor = nullptr;
    if (lines > 1) {
        auto *area = new QPlainTextEdit(m_park);
        // Tab moves focus out of the area instead of typing a tab character, so the multi-line
        // field keeps its place in the focus order.
        area->setTabChangesFocus(true);
        // `lines` lines of body text inside the padding and border of the theme's editors
        // (10 + 1 on each side) and the document's own margin (4 on each side); more text
        // scrolls.
        const int lineHeight = QFontMetrics(Brand::font(Brand::Type::body)).lineSpacing();
        // For example, with 4 lines and a 20 px line spacing the height is 4 * 20 + 2 * 15 = 110
        // px.
        area->setFixedHeight(lines * lineHeight + 2 * (10 + 1 + 4));
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        editor = area;
    } else {
        auto *line = new QLineEdit(m_park);
        editor = line;
    }
    editor->setObjectName(fieldName(key));
    m_controllers.insert(key, editor);
    m_controllerOrder.append(key);
    return editor;
}

// Registers the message line under its key so that _refresh can fill or hide it from
// m_fieldErrors. A later row with the same key replaces the entry.
QWidget *SignUpPage::_errorLine(const QString &key)
{
    auto *line = errorLine(key);
    m_errorLines.insert(key, line);
    return line;
}

// Builds a captioned text row around the key's lasting editor. The editor keeps its typed text
// across rebuilds, and each build sets its caption buddy, name and properties again. The "secret"
// property is what _refresh reads to switch the echo mode.
QWidget *SignUpPage::_text(const QString &key, const QString &label, const QString &help,
                           const QString &hints, const QString &keyboard, int lines, bool secret)
{
    auto *row = new QWidget;
    const auto [column, caption] = captionedColumn(row, key, label);

    QWidget *editor = c(key, lines);
    // The lasting editor moves out of its current parent (m_park or an earlier row) into this row.
    editor->setParent(row);
    editor->show(); // a widget handed to another parent stays hidden until shown
    caption->setBuddy(editor);
    editor->setAccessibleName(label);
    editor->setProperty("autofill", hints);
    editor->setProperty("secret", secret);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // The keyboard names "email" and "phone" pick input hints, and any other value leaves
        // ImhNone. A secret field replaces those with the hidden-text set.
        Qt::InputMethodHints imh = Qt::ImhNone;
        if (keyboard == "email"_L1)
            imh = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
        else if (keyboard == "phone"_L1)
            imh = Qt::ImhDialableCharactersOnly;
        if (secret)
            imh = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                  Qt::ImhNoAutoUppercase;
        line->setInputMethodHints(imh);
        // The editor is reused across forms, so without the findChild check every rebuild would
        // add another eye. The eye only flips m_showPassword. _refresh then sets the echo mode of
        // every secret editor, so both password fields show or hide together.
        if (key == "password"_L1 && !line->findChild<QAction *>(QStringLiteral("show-password"))) {
            auto *eye = line->addAction(QIcon(), QLineEdit::TrailingPosition);
            eye->setObjectName(QStringLiteral("show-password"));
            connect(eye, &QAction::triggered, this, [this] {
                m_showPassword = !m_showPassword;
                _refresh();
            });
        }
    }
    column->addWidget(editor);
    m_tabChain.append(editor);
    // The eye of a password field is a stop of its own, right after the field.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (auto *eye = line->findChild<QAction *>(QStringLiteral("show-password")))
            m_tabChain.append(reachableFieldAction(eye));
    }

    // A help line exists only when help text is given. _refresh hides it while the field shows a
    // message.
    if (!help.isEmpty()) {
        column->addSpacing(4);
        auto *helpLine =
            new ElidedLabel({}, Brand::font(Brand::Type::caption), Brand::muted, helpLines);
        helpLine->setObjectName(QStringLiteral("help-") + key);
        helpLine->setText(help);
        column->addWidget(helpLine);
    }
    column->addWidget(_errorLine(key));
    return row;
}

// Builds a captioned drop-down with no selection at first. Each option's key is stored as item
// data and its label as item text. A Drop record keeps the key, the box, the options and onChanged
// for _refresh and the handler.
QWidget *SignUpPage::_drop(const QString &key, const QString &label, Options options,
                           std::function<void()> onChanged)
{
    auto *row = new QWidget;
    const auto [column, caption] = captionedColumn(row, key, label);

    auto *box = new DropBox;
    box->setObjectName(fieldName(key));
    box->setAccessibleName(label);
    caption->setBuddy(box);
    for (const auto &[optionKey, optionLabel] : options)
        box->addItem(optionLabel, optionKey);
    // Index -1 shows nothing chosen. _refresh then selects the stored choice by its key.
    box->setCurrentIndex(-1);
    column->addWidget(box);
    column->addWidget(_errorLine(key));
    m_tabChain.append(box);

    auto drop = std::make_shared<Drop>(Drop{key, box, std::move(options), false, onChanged});
    m_drops.append(drop);
    // activated fires on a user's choice, not on the setCurrentIndex calls that _refresh makes.
    // The option key goes into m_choices: it replaces an earlier entry for the key, or is
    // appended, which keeps the order of first choice. Then each Drop with this key runs its
    // onChanged before _refresh redraws.
    connect(box, &QComboBox::activated, this, [this, key, box](int index) {
        if (index < 0)
            return;
        const QString value = box->itemData(index).toString();
        bool found = false;
        for (auto &[k, v] : m_choices) {
            if (k == key) {
                v = value;
                found = true;
            }
        }
        if (!found)
            m_choices.append({key, value});
        for (const auto &d : std::as_const(m_drops)) {
            if (d->key == key && d->onChanged)
                d->onChanged();
        }
        _refresh();
    });
    return row;
}

// Builds a check-box row. With a label the text is plain. With std::nullopt it becomes the terms
// row with two links. The box's tick is set only by _refresh from m_checks.
QWidget *SignUpPage::_check(const QString &key, const std::optional<QString> &label)
{
    auto *box = new BoxCheck;
    box->setObjectName(fieldName(key));
    box->setAttribute(Qt::WA_Hover);
    auto *row = new CheckRow(box);
    row->setObjectName(QStringLiteral("row-") + key);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(box, 0, Qt::AlignTop);

    QLabel *text = nullptr;
    if (label) {
        text = textLabel(*label, Brand::Type::body, Brand::bodyText);
        box->setAccessibleName(*label);
    } else {
        // The terms row: two links that open the web pages and leave the box as it is. Rich
        // text only because the sentence is our own; no service data goes into it.
        const QString link = QStringLiteral("<a href=\"%1\" style=\"color: %2; "
                                            "text-decoration: underline;\">%3</a>");
        const QString blue = Brand::css(Brand::brandBlue);
        text = textLabel({}, Brand::Type::body, Brand::bodyText);
        text->setTextFormat(Qt::RichText);
        text->setText(
            QStringLiteral("I agree to the %1 and the %2.")
                .arg(link.arg(QStringLiteral("terms"), blue, QStringLiteral("terms")),
                     link.arg(QStringLiteral("privacy"), blue, QStringLiteral("privacy notice"))));
        text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Links reach the handler through linkActivated instead of opening their href, so the
        // handler can build the full address.
        text->setOpenExternalLinks(false);
        text->setObjectName(QStringLiteral("terms-link"));
        box->setAccessibleName(QStringLiteral("I agree to the terms and the privacy notice."));
        connect(text, &QLabel::linkActivated, this, [](const QString &which) {
            // The href is only "terms" or "privacy". It maps to a path appended to the server
            // origin's own path, so an origin with the path "/app" opens "/app/privacy". Any value
            // other than "privacy" opens the terms page.
            QUrl url(settings::serverOrigin());
            url.setPath(url.path() + (which == "privacy"_L1 ? QStringLiteral("/privacy")
                                                            : QStringLiteral("/terms")));
            platform::urlOpener().openUrl(url);
        });
    }
    text->setContentsMargins(0, 2, 0, 0); // the first line level with the box
    line->addWidget(text, 1);
    column->addLayout(line);

    auto *error = errorLine(key);
    // Indents the message by the box's width plus the 10 px spacing, so it lines up with the label
    // text and not with the box.
    error->setContentsMargins(box->sizeHint().width() + 10, 0, 0, 0);
    m_errorLines.insert(key, error);
    column->addWidget(error);
    m_tabChain.append(box);
    // The links of the terms row come right after its box.
    if (!label)
        m_tabChain.append(text);
    m_checkBoxes.insert(key, box);

    // clicked comes only from the user, not from setChecked. The tick is stored in m_checks (in
    // order of first tick), and _refresh sets the box back from it.
    connect(box, &QCheckBox::clicked, this, [this, key](bool ticked) {
        bool found = false;
        for (auto &[k, v] : m_checks) {
            if (k == key) {
                v = ticked;
                found = true;
            }
        }
        if (!found)
            m_checks.append({key, ticked});
        _refresh();
    });
    return row;
}

// Builds the file row. It holds a button that starts _pickDoc, a name label that _refresh fills,
// the "document" message line, and a hint chosen by kind. Any kind other than professional or
// school gets the authorisation-letter hint.
QWidget *SignUpPage::_documentRow()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("row-document"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *choose = new QPushButton(QStringLiteral("Choose a file"));
    choose->setObjectName(QStringLiteral("choose-file"));
    choose->setProperty("kind", QStringLiteral("outlined"));
    choose->setIcon(Brand::icon(QStringLiteral("upload"), Brand::navy));
    choose->setIconSize(QSize(18, 18));
    choose->setCursor(Qt::PointingHandCursor);
    connect(choose, &QPushButton::clicked, this, [this] { detach(_pickDoc()); });
    line->addWidget(choose, 0);
    // Cut in the middle: the end of the name and the size stay readable.
    auto *name = new ElidedLabel({}, Brand::font(Brand::Type::listSubtitle), Brand::muted);
    name->setObjectName(QStringLiteral("document-name"));
    name->setElideMode(Qt::ElideMiddle);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1, Qt::AlignVCenter);
    column->addLayout(line);
    m_tabChain.append(choose);
    m_chooseFile = choose;
    m_documentName = name;

    auto *error = _errorLine(QStringLiteral("document"));
    error->setContentsMargins(0, 6, 0, 0);
    column->addWidget(error);

    QString hint = QStringLiteral("A letter authorising you to register the organisation.");
    if (m_kind == "professional"_L1)
        hint = QStringLiteral("A teaching certificate, government ID or CV.");
    else if (m_kind == "school"_L1)
        hint = QStringLiteral("Your school registration (for example CAC or ministry approval).");
    auto *hintLabel = textLabel(hint, Brand::Type::caption, Brand::muted);
    hintLabel->setObjectName(QStringLiteral("document-hint"));
    hintLabel->setContentsMargins(0, 6, 0, 0);
    column->addWidget(hintLabel);
    return block;
}

// Returns the kind's own rows in display order. An absent or unknown kind gives an empty list.
QList<QWidget *> SignUpPage::_kindFields(const Record &options)
{
    Q_UNUSED(options); // read through _optionsOf, which also knows the member order
    QList<QWidget *> out;
    const QString kind = m_kind.value_or(QString());
    if (kind == "learner"_L1) {
        out << _heading(QStringLiteral("Learning"))
            << _drop(QStringLiteral("education_level"),
                     QStringLiteral("What are you learning at the moment?"),
                     _optionsOf(QStringLiteral("learner_levels")));
    } else if (kind == "guardian"_L1) {
        out << _heading(QStringLiteral("Your child"))
            << _text(QStringLiteral("child_name"), QStringLiteral("Child's full name"));
        // Runs from the activated handler after the new stage is stored and before _refresh. The
        // class box is therefore refilled with no class chosen. Resetting the entry instead of
        // removing it keeps its place in m_choices.
        out << _drop(QStringLiteral("child_level"), QStringLiteral("Stage"),
                     _optionsOf(QStringLiteral("child_levels")), [this] {
                         // Another stage has other classes: the class chosen before goes.
                         for (auto &[k, v] : m_choices) {
                             if (k == "child_class"_L1)
                                 v.reset();
                         }
                     });
        // The class drop-down starts with no options. m_drops.last() is the Drop this _drop call
        // just appended. Marking it as classes lets _refresh fill it from _classOptions and hide
        // the whole row while that list is empty.
        QWidget *classRow =
            _drop(QStringLiteral("child_class"), QStringLiteral("Class (optional)"), {});
        m_drops.last()->classes = true;
        m_classRow = classRow;
        out << classRow;
        out << _drop(QStringLiteral("relationship"),
                     QStringLiteral("Your relationship to the child"),
                     _optionsOf(QStringLiteral("relationships")));
    } else if (kind == "professional"_L1) {
        out << _heading(QStringLiteral("Your teaching"))
            << _text(QStringLiteral("headline"), QStringLiteral("Headline"),
                     QStringLiteral("For example: Mathematics teacher, 8 years in secondary "
                                    "schools"))
            << _text(QStringLiteral("expertise"), QStringLiteral("Subjects or skills you teach"))
            << _text(QStringLiteral("bio"), QStringLiteral("About you (optional)"), {}, {}, {}, 4);
    } else if (kind == "school"_L1 || kind == "organisation"_L1) {
        // Schools and organisations share one form. A school adds the local government area and
        // registration number, and reads its categories from "school_categories" instead of
        // "org_categories".
        const bool school = kind == "school"_L1;
        out << _heading(school ? QStringLiteral("The school") : QStringLiteral("The organisation"))
            << _text(QStringLiteral("org_name"),
                     school ? QStringLiteral("School name") : QStringLiteral("Organisation name"))
            << _drop(QStringLiteral("category"),
                     school ? QStringLiteral("Type of school")
                            : QStringLiteral("Type of organisation"),
                     _optionsOf(school ? QStringLiteral("school_categories")
                                       : QStringLiteral("org_categories")))
            << _drop(QStringLiteral("state"), QStringLiteral("State"),
                     _optionsOf(QStringLiteral("states")));
        if (school)
            out << _text(QStringLiteral("lga"), QStringLiteral("Local government area"));
        out << _text(QStringLiteral("address"), QStringLiteral("Address"));
        if (school)
            out << _text(QStringLiteral("registration_number"),
                         QStringLiteral("Registration number (optional)"));
        out << _text(QStringLiteral("org_email"), QStringLiteral("Official email address"), {}, {},
                     QStringLiteral("email"))
            << _text(QStringLiteral("org_phone"), QStringLiteral("Official phone number"), {}, {},
                     QStringLiteral("phone"))
            << _text(QStringLiteral("position"), QStringLiteral("Your position"),
                     QStringLiteral("For example: Proprietor, Principal, Head of exams"));
    }
    return out;
}

QWidget *SignUpPage::_form()
{
    // _needsDoc decides the subtitle and the document section here, and the submit label in
    // _refresh.
    const QString kind = m_kind.value_or(QString());
    const bool needsDoc = _needsDoc();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("form-") + kind);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(fieldGap);

    auto *title = titleBlock(
        _kindTitle() + QStringLiteral(" account"),
        needsDoc ? QStringLiteral("We check every application before it goes live. This usually "
                                  "takes a working day or two.")
                 : QStringLiteral("It takes a minute."));
    // The column already puts fieldGap below the title. This bottom margin adds afterTitle -
    // fieldGap, so the gap totals afterTitle.
    title->layout()->setContentsMargins(0, 0, 0, afterTitle - fieldGap);
    column->addWidget(title);

    // The banner starts hidden. _refresh shows it with m_formError's text whenever that is set.
    auto *banner = new detail::Banner(QString(), PillTone::bad);
    banner->setObjectName(QStringLiteral("form-error"));
    banner->hide();
    m_formErrorBox = banner;
    column->addWidget(banner);

    // _form expects m_options to hold a value, since it is dereferenced here.
    for (QWidget *w : _kindFields(*m_options))
        column->addWidget(w);

    const bool org = kind == "school"_L1 || kind == "organisation"_L1;
    column->addWidget(
        _heading(org ? QStringLiteral("Your own details") : QStringLiteral("Your details")));
    column->addWidget(
        _text(QStringLiteral("name"), QStringLiteral("Full name"), {}, QStringLiteral("name")));
    column->addWidget(_text(QStringLiteral("email"), QStringLiteral("Email address"), {},
                            QStringLiteral("email"), QStringLiteral("email")));
    column->addWidget(_text(QStringLiteral("phone"), QStringLiteral("Phone number (optional)"), {},
                            {}, QStringLiteral("phone")));
    column->addWidget(_text(QStringLiteral("password"), QStringLiteral("Password"),
                            QStringLiteral("At least 10 characters, with letters and at least "
                                           "one number."),
                            QStringLiteral("newPassword"), {}, 1, true));
    column->addWidget(_text(QStringLiteral("password_confirmation"),
                            QStringLiteral("Type the password again"), {},
                            QStringLiteral("newPassword"), {}, 1, true));

    if (needsDoc) {
        column->addWidget(_heading(QStringLiteral("Supporting document")));
        if (kind == "professional"_L1)
            column->addWidget(_drop(QStringLiteral("doc_type"), QStringLiteral("Document type"),
                                    _optionsOf(QStringLiteral("doc_types"))));
        column->addWidget(_documentRow());
    }

    column->addSpacing(4);
    // The guardian's consent tick comes first. The adult and terms rows are built for every kind.
    if (kind == "guardian"_L1)
        column->addWidget(_check(QStringLiteral("child_consent"),
                                 QStringLiteral("I have parental responsibility for this child "
                                                "and consent to creating their profile.")));
    column->addWidget(_check(QStringLiteral("adult"), QStringLiteral("I am 18 or older.")));
    column->addWidget(_check(QStringLiteral("terms"), std::nullopt));

    column->addSpacing(8);
    auto *submit = new QPushButton;
    submit->setObjectName(QStringLiteral("create-account"));
    submit->setProperty("kind", QStringLiteral("filled"));
    submit->setMinimumHeight(submitHeight);
    submit->setCursor(Qt::PointingHandCursor);
    connect(submit, &QPushButton::clicked, this, [this] { detach(_submit()); });
    column->addWidget(submit);
    m_submit = submit;
    m_tabChain.append(submit);
    // By now m_tabChain holds the focus stops of every row in the order built, ending with the
    // submit button.
    return centred(content, formWidth);
}

// ---- updating the widgets from the state ------------------------------------------------

void SignUpPage::_refresh()
{
    // Rewrites the widgets from the page state, and every handler here calls it after changing
    // that state. The back link follows whether a kind is chosen, on every step. The rest applies
    // only to the form step, and each kept widget pointer is checked before use.
    m_backLink->setText(m_kind ? chooseOther : backToSignIn);
    if (m_step != Step::form)
        return;

    if (m_formErrorBox) {
        auto *banner = static_cast<detail::Banner *>(m_formErrorBox.data());
        banner->setMessage(m_formError.value_or(QString()));
        banner->setVisible(m_formError.has_value());
    }
    // Each registered message line shows its key's message from m_fieldErrors, or hides when there
    // is none. Lines whose widget is gone are skipped.
    for (auto it = m_errorLines.cbegin(); it != m_errorLines.cend(); ++it) {
        auto *line = static_cast<ElidedLabel *>(it.value().data());
        if (!line)
            continue;
        const QString message = m_fieldErrors.value(it.key());
        line->setText(message);
        line->setVisible(!message.isEmpty());
        // A field's message takes the place of its help line while it shows.
        if (QWidget *help =
                m_current ? m_current->findChild<QWidget *>(QStringLiteral("help-") + it.key())
                          : nullptr)
            help->setVisible(message.isEmpty());
    }
    // This loops over every lasting editor, including the parked ones. A parked editor therefore
    // already has the right styling and echo mode when a later form shows it.
    for (auto it = m_controllers.cbegin(); it != m_controllers.cend(); ++it) {
        styleEditor(it.value(), m_fieldErrors.contains(it.key()));
        if (auto *line = qobject_cast<QLineEdit *>(it.value())) {
            if (line->property("secret").toBool())
                line->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
            if (auto *eye = line->findChild<QAction *>(QStringLiteral("show-password"))) {
                eye->setIcon(Brand::icon(m_showPassword ? QStringLiteral("visibility_off_outlined")
                                                        : QStringLiteral("visibility_outlined"),
                                         Brand::muted));
                const QString tip = m_showPassword ? QStringLiteral("Hide password")
                                                   : QStringLiteral("Show password");
                setPlainToolTip(eye, tip);
                eye->setText(tip);
            }
        }
    }

    for (const auto &drop : std::as_const(m_drops)) {
        QComboBox *box = drop->box;
        if (!box)
            continue;
        // Blocking signals keeps the clear, addItem and setCurrentIndex calls below from reaching
        // any connected handler.
        const QSignalBlocker block(box);
        if (drop->classes) {
            const Options options = _classOptions();
            // The class list is refilled only when _classOptions differs from what the box holds,
            // for example after the stage changes.
            if (options != drop->options) {
                drop->options = options;
                box->clear();
                for (const auto &[key, label] : options)
                    box->addItem(label, key);
            }
        }
        // A stored choice that this drop-down does not offer stays stored, unseen.
        const std::optional<QString> chosen = choice(drop->key);
        // findData gives -1 for a key that is not among the options. The box then shows empty
        // while the choice stays in m_choices.
        box->setCurrentIndex(chosen ? box->findData(*chosen) : -1);
        styleEditor(box, m_fieldErrors.contains(drop->key));
    }
    // The class row shows only while some class drop-down has options.
    if (m_classRow) {
        bool hasClasses = false;
        for (const auto &drop : std::as_const(m_drops))
            hasClasses = hasClasses || (drop->classes && !drop->options.isEmpty());
        m_classRow->setVisible(hasClasses);
    }

    for (auto it = m_checkBoxes.cbegin(); it != m_checkBoxes.cend(); ++it) {
        auto *box = qobject_cast<QCheckBox *>(it.value().data());
        if (!box)
            continue;
        // A key with no entry in m_checks shows unticked.
        bool ticked = false;
        for (const auto &[k, v] : m_checks) {
            if (k == it.key())
                ticked = v;
        }
        const QSignalBlocker block(box);
        box->setChecked(ticked);
    }

    if (m_chooseFile)
        m_chooseFile->setText(m_document ? QStringLiteral("Change file")
                                         : QStringLiteral("Choose a file"));
    // The label shows the chosen file's name with its size, or the accepted types before any file
    // is chosen.
    if (m_documentName) {
        static_cast<ElidedLabel *>(m_documentName.data())
            ->setText(m_document ? m_document->name + QStringLiteral(" (") +
                                       fileSize(m_document->bytes.size()) + QStringLiteral(")")
                                 : QStringLiteral("PDF, JPG or PNG"));
    }

    // The label is picked from the state. With m_busy and a percent, for example 42, it reads
    // "Sending... 42 %". Busy without a percent reads "Creating your account...". Otherwise it
    // names the action according to _needsDoc. The button stays disabled while busy, so it cannot
    // be clicked again.
    if (m_submit) {
        QString label =
            _needsDoc() ? QStringLiteral("Send application") : QStringLiteral("Create account");
        if (m_busy && m_sentPercent)
            label = QStringLiteral("Sending... %1 %").arg(*m_sentPercent);
        else if (m_busy)
            label = QStringLiteral("Creating your account...");
        m_submit->setText(label);
        m_submit->setEnabled(!m_busy);
    }
}

} // namespace korvid
