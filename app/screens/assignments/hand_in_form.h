#pragma once
// HandInForm: the section of an assignment page through which a learner hands in work or
// changes work already handed in: a written answer, files, or both, as the assignment's
// "submission_type" asks ("text": the answer only; "file": files only; anything else: both).
//
// Everything goes in one multipart request: "body" (always, also for "file"), then
// "remove_file[k]" for the k-th handed-in file marked for removal (in marking order), then
// each picked file under "work[]". The service checks everything; its field messages come
// back above the fields (each distinct message once) and the "body" message also under the
// answer. After a successful hand-in the form shows a notice, forgets the picked files and
// removal marks and awaits `onDone` (the page's reload); the text typed stays.
//
// Object names: "hand-in-form", "hand-in-errors", "hand-in-body" (the answer),
// "hand-in-body-error", "handed-in-files" (FileChips), "picked-files", "picked-file" (each
// chip), "add-files", "hand-in" (the send button).
#include "api.h"
#include "ui/blocks.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvid {

class FileChips;
class FlowLayout;
class Section;
class Session;

class HandInForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int minLines = 6;
    static constexpr int maxLines = 18;

    HandInForm(Session &session, QString schoolSlug, Record assignment, AsyncAction onDone,
               QWidget *parent = nullptr);

    // The reloaded assignment: the title, the handed-in files and the type follow it; the
    // answer typed, the picked files and the removal marks stay.
    void setAssignment(const Record &assignment);

    bool busy() const { return m_busy; }
    const FieldMessages &fieldErrors() const { return m_fieldErrors; }
    const QList<UploadFile> &picked() const { return m_picked; }
    const QList<qint64> &removed() const { return m_removed; }
    QPlainTextEdit *bodyEditor() const { return m_body; }

    // The distinct messages of `errors` in their order, one per line.
    static QString errorBlock(const FieldMessages &errors);

    QCoro::Task<> _pick();
    QCoro::Task<> _submit();

private:
    void rebuild();
    void rebuildHandedIn();
    void rebuildPicked();
    void toggleRemoved(qint64 id);
    std::optional<Record> submission() const;
    QString type() const;

    Session &m_session;
    QString m_schoolSlug;
    Record m_assignment;
    AsyncAction m_onDone;

    QList<UploadFile> m_picked;
    QList<qint64> m_removed;
    bool m_busy = false;
    std::optional<int> m_sentPercent; // of the files being sent, once known
    FieldMessages m_fieldErrors;

    Section *m_section = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_errors;
    QWidget *m_bodyBlock;
    QPlainTextEdit *m_body;
    QLabel *m_bodyError;
    QWidget *m_filesBlock;
    QLabel *m_handedHeading;
    QPointer<FileChips> m_handedChips;
    QWidget *m_pickedRow;
    FlowLayout *m_pickedFlow;
    QList<QWidget *> m_pickedChips;
    QPushButton *m_add;
    QPushButton *m_send;
};

} // namespace korvid
