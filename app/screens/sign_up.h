#pragma once
// SignUpPage: registration of a new account, opened on top of the sign-in screen.
//
// The page first asks the service which kinds of account can be created and with which
// choices (GET /auth/register-options), then shows two steps in one page: the list of kinds,
// and the form of the chosen kind. It checks nothing itself: every rule is the server's and
// comes back as a message per field, shown under the control of that field. On success it
// shows a dialog, closes every page above the root of its PageStack and hands the new token
// and user record to Session::adopt.
//
// State that outlives a step: the text editors (one per field key, made the first time a field
// with that key is built and kept for the page's life), the drop-down choices, the ticks and
// the chosen document. Going back to the kind list and choosing another kind keeps all of
// them, and the next request carries them all.
//
// Object names (stable handles for tests):
//   "su-" + field key     text editors, drop-downs and check boxes
//   "kind-" + kind        the cards of the kind list
//   "create-account"      the submit button
//   "back-link"           the back link at the top ("Back to sign in" / "Choose a different
//                         account")
//   "error-" + field key  the message under a control (also "error-document" under the file
//                         row and "error-" + box key under a check box row)
//   "help-" + field key   the help line under a text field
//   "form-error"          the error box above the fields
//   "choose-file", "document-name"   the file row
//   "show-password"       the eye action of the "password" field
//   "terms-link"          the label with the terms and privacy links
//
// Order of the options: Qt's JSON objects keep their members sorted by key, yet the service
// sends the record-valued option maps (relationships, document types, categories) in the order
// to show them. The page therefore asks with Api::getOrdered and takes the member order from
// the answer's text (json_order.h).
#include "api.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

class QPushButton;
class QVBoxLayout;

namespace korvid {

class Session;

// An ordered option list of a drop-down: (option key, label).
using Options = QList<std::pair<QString, QString>>;

// Options from a list of records: key = the record's "id" as text, label = its "name" ("" when
// absent), in the order of the list.
Options asOptions(const QList<Record> &list);

namespace detail {

// The registration options as the page reads them: the record, and for every member of "data"
// whose value is an object, the order of that object's keys in the answer's text.
struct RegisterOptions {
    Record record;
    QHash<QString, QStringList> keyOrder;
};

// The registration options from the answer of GET /auth/register-options. A missing or
// mistyped "data" gives an empty record.
RegisterOptions readRegisterOptions(const OrderedReply &answer);

} // namespace detail

class SignUpPage : public QWidget {
    Q_OBJECT
public:
    static const QString checkFieldsMessage; // "Please check the highlighted fields."

    explicit SignUpPage(Session &session, QWidget *parent = nullptr);
    ~SignUpPage() override;

    // What the page shows now.
    enum class Step { loading, loadFailed, paused, kinds, form };
    Step step() const { return m_step; }

    const std::optional<Record> &options() const { return m_options; }
    const std::optional<QString> &kind() const { return m_kind; }
    bool busy() const { return m_busy; }
    // While the document goes out: how much of the request has been sent, in percent (the
    // submit button shows "Sending... N %").
    std::optional<int> sentPercent() const { return m_sentPercent; }
    bool showPassword() const { return m_showPassword; }
    const std::optional<QString> &formError() const { return m_formError; }
    const QMap<QString, QString> &fieldErrors() const { return m_fieldErrors; }
    const std::optional<UploadFile> &document() const { return m_document; }
    // The stored choice of a drop-down key (also when it is not among the options shown).
    std::optional<QString> choice(const QString &key) const;

    // The fields of the registration request, in the order they are sent (without the file).
    FormFields requestFields() const;
    // The options of a drop-down key as the current form offers them.
    Options optionsFor(const QString &key) const;

Q_SIGNALS:
    // The page wants to close ("Back to sign in") and is not inside a PageStack that could
    // close it.
    void closeRequested();

private:
    struct Drop;

    QCoro::Task<> _load();
    void _back();
    void _rebuild();
    void _refresh();
    QWidget *_buildStep();
    QWidget *_loadingStep();
    QWidget *_pausedStep();
    QWidget *_kindList();
    QWidget *_form();
    QList<QWidget *> _kindFields(const Record &options);
    QWidget *_text(const QString &key, const QString &label, const QString &help = {},
                   const QString &hints = {}, const QString &keyboard = {}, int lines = 1,
                   bool secret = false);
    QWidget *_drop(const QString &key, const QString &label, Options options,
                   std::function<void()> onChanged = {});
    QWidget *_check(const QString &key, const std::optional<QString> &label);
    QWidget *_heading(const QString &text);
    QWidget *_documentRow();
    bool _needsDoc() const;
    QCoro::Task<> _pickDoc();
    QCoro::Task<> _submit();
    QWidget *c(const QString &key, int lines = 1);

    void _parkEditors();
    void _chooseKind(const QString &kind);
    Options _optionsOf(const QString &member) const;
    Options _classOptions() const;
    QString _kindTitle() const;
    QWidget *_errorLine(const QString &key);

    Session &m_session;

    // Page state.
    std::optional<Record> m_options;
    QHash<QString, QStringList> m_keyOrder;
    std::optional<QString> m_loadError;
    std::optional<QString> m_kind;
    QMap<QString, QWidget *> m_controllers; // QLineEdit or QPlainTextEdit, owned by the page
    QStringList m_controllerOrder;
    QList<std::pair<QString, std::optional<QString>>> m_choices; // in order of first choice
    QList<std::pair<QString, bool>> m_checks;                    // in order of first tick
    std::optional<UploadFile> m_document;
    bool m_busy = false;
    // How far the document's upload has come, while it goes out.
    std::optional<int> m_sentPercent;
    bool m_showPassword = false;
    std::optional<QString> m_formError;
    QMap<QString, QString> m_fieldErrors;

    // Widgets of the current step, updated by _refresh.
    Step m_step = Step::loading;
    QString m_builtKind;
    bool m_built = false;
    QPushButton *m_backLink = nullptr;
    QWidget *m_stepHost = nullptr;
    QVBoxLayout *m_stepLayout = nullptr;
    QWidget *m_park = nullptr; // hidden holder of the editors between forms
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_formErrorBox;
    QPointer<QPushButton> m_submit;
    QPointer<QPushButton> m_chooseFile;
    QPointer<QWidget> m_documentName;
    QPointer<QWidget> m_classRow;
    QMap<QString, QPointer<QWidget>> m_errorLines;
    QList<std::shared_ptr<Drop>> m_drops;
    QMap<QString, QPointer<QWidget>> m_checkBoxes;
    QList<QPointer<QWidget>> m_tabChain; // focus order of the form being built
};

} // namespace korvid
