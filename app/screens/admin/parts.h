#pragma once
// The pieces the administration pages share: the words for account and organisation types,
// one audited action as a row, the paging row, the search field, coloured action buttons, the
// card of list rows, and the private folder that documents under review are saved into.
#include "api.h"
#include "brand.h"
#include "ui/list_row.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace korvid::admin {

// The words shown for an account or organisation type ("school" → "School", "guardian" →
// "Parent or guardian" …); a word not in the table shows with its "_" as spaces.
QString typeLabel(const QString &type);

// A word from the service with its "_" as spaces ("in_person" → "in person").
QString spaced(const QString &word);

// One audited action: what happened, who did it ("System" when nobody) and to what, when.
class ActivityTile : public ListRow {
    Q_OBJECT
public:
    explicit ActivityTile(const Record &entry, QWidget *parent = nullptr);

    // The subtitle: the actor (or "System"), then "target type #id" when there is a target.
    static QString subtitleOf(const Record &entry);
};

// The "History" panel of a record (object name "panel-history"): one ActivityTile per entry,
// then a small gap; `emptyText` as an EmptyNote when there are none.
QWidget *historyPanel(const QList<Record> &entries, const QString &emptyText);

// The paging row at the right: "<total> in all · page <page> of <pages>", then the previous and
// next buttons, each enabled only where there is a page to go to.
class Pager : public QWidget {
    Q_OBJECT
public:
    Pager(qint64 page, qint64 pages, qint64 total, std::function<void(qint64)> onPage,
          QWidget *parent = nullptr);

    static QString text(qint64 page, qint64 pages, qint64 total);
};

// A search field of `width` with a search icon and `hint`.
QLineEdit *searchField(const QString &hint, int width);

// A drop-down of (label, value) items named `name`; picking an item calls `onPick` with its
// value (also when it is the item already shown).
QComboBox *dropDown(const QString &name, const QString &accessibleName,
                    const QList<std::pair<QString, QString>> &items,
                    std::function<void(const QString &)> onPick);

// The white card of a list's filters: `items` in a row that wraps. Object name "filter-card".
QWidget *filterCard(const QList<QWidget *> &items);

// A button in an action's colour: filled (white text) or outlined (coloured text and border).
QPushButton *actionButton(const QString &text, const QString &icon, QRgb color, bool filled);

// A white card holding `rows` top to bottom, with a divider between consecutive rows when
// `dividers` is set. Object name "list-card".
QWidget *rowsCard(const QList<QWidget *> &rows, bool dividers);

// Puts `next` into `layout` in place of `shown` (which is deleted later, so that a click that
// led here can finish inside it) and keeps the place a scrolling body was scrolled to.
void replaceContent(QVBoxLayout *layout, QPointer<QWidget> &shown, QWidget *next);

// The small gap below the rows of a panel that is not padded.
inline constexpr int rowsGapAfter = 8;

// `items` top to bottom, `spacing` apart, with `after` pixels of room below the last.
QWidget *column(const QList<QWidget *> &items, int spacing = 0, int after = 0);

// A centred progress ring with room around it, named `name`.
QWidget *centredSpinner(const QString &name);

// A letter avatar's letter: the first character of `name` in capitals, "?" when empty.
QString avatarLetter(const QString &name);

// A text field for a reason or note: multi-line, as high as `minLines` to `maxLines` lines of
// text, tab moving the focus on. Object name "reason-field".
QPlainTextEdit *reasonField(const QString &label, int minLines, int maxLines);

// A dialog that asks for a reason or a note: the text, the labelled field, "Cancel" and a
// filled button in `color` labelled `action` that answers 1. The field is focused on opening
// when `focusField` is set (otherwise the action button is). Object names "dialog-text",
// "reason-label", "reason-field", "dialog-cancel", "dialog-ok".
struct ReasonDialog {
    QWidget *card;         // for showModal, which takes it over
    QPlainTextEdit *field; // read it through a QPointer after the await
};
ReasonDialog reasonDialog(const QString &title, int width, const QString &text,
                          const QString &fieldLabel, int minLines, int maxLines,
                          const QString &action, QRgb color, bool focusField);

// The texts of a list of words ("choices"): each item's text; a value that is not a list gives
// none.
QStringList words(const Record &record, QLatin1StringView key);

// The private folder for documents under review: made in the temporary folder on first use,
// owner-only, with a fresh random name, used for the rest of the run and removed with
// everything in it when the program ends (or when removeDocumentsFolder runs). Nothing when it
// cannot be made.
std::optional<QString> documentsFolder();
void removeDocumentsFolder();
// Removes the documents folders that programs which were killed left behind (those whose lock
// is no longer held), never this run's own nor one of a program still running. Run at start.
// Returns how many went.
int removeLeftoverDocumentFolders();

// Saves `bytes` as the document `name` into documentsFolder(): the name is cleaned by the
// download rules and never replaces a file. Returns the path written.
std::optional<QString> saveDocument(const QString &name, const QByteArray &bytes);

} // namespace korvid::admin
