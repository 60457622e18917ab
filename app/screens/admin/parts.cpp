// The pieces the administration pages share.
#include "screens/admin/parts.h"

#include "platform.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/download.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/keyboard.h"
#include "ui/layouts.h"
#include "ui/text.h"
#include "widgets/dash.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace korvid::admin {

using namespace Qt::StringLiterals;

namespace {

constexpr int tileIconSize = 20;
constexpr int pagerGap = 4;
constexpr int pagerTextGap = 10;
constexpr int pagerIconSize = 20;
constexpr int spinnerRoom = 32;
constexpr int textToFieldGap = 14;
constexpr int filterGap = 8;
constexpr int filterPadding = 16;
constexpr int buttonIconSize = 18;
constexpr int hoverDarker = 112; // a filled button under the mouse: its colour, a little darker

} // namespace

// Works on a copy because QString::replace changes the string it is called on; every "_" is
// replaced, not only the first.
QString spaced(const QString &word)
{
    QString out = word;
    return out.replace(u'_', u' ');
}

QString typeLabel(const QString &type)
{
    // Built once, on the first call, and shared by every later call.
    static const QHash<QString, QString> labels{
        {u"school"_s, u"School"_s},
        {u"cbt_organisation"_s, u"CBT organisation"_s},
        {u"learner"_s, u"Learner"_s},
        {u"guardian"_s, u"Parent or guardian"_s},
        {u"professional"_s, u"Independent educator"_s},
        {u"institution_staff"_s, u"School or organisation staff"_s},
        {u"platform_staff"_s, u"KORVID staff"_s},
        {u"managed_child"_s, u"Child (parent-managed)"_s},
    };
    const auto it = labels.constFind(type);
    // A type missing from the table comes back through spaced, so "new_kind" shows as "new kind".
    return it != labels.cend() ? *it : spaced(type);
}

// ---- ActivityTile ----------------------------------------------------------------------

QString ActivityTile::subtitleOf(const Record &entry)
{
    // The actor's text names who acted; an empty actor is shown as "System".
    const QString actor = s(entry, "actor"_L1);
    QStringList parts{actor.isEmpty() ? u"System"_s : actor};
    const QString targetType = s(entry, "target_type"_L1);
    if (!targetType.isEmpty())
        parts << spaced(targetType) + u" #"_s + s(entry, "target_id"_L1);
    return parts.join(u" · "_s);
}

// The row's title is the entry's label and its subtitle comes from subtitleOf. The row only shows
// the entry, so it is dense and cannot be clicked.
ActivityTile::ActivityTile(const Record &entry, QWidget *parent)
    : ListRow(s(entry, "label"_L1), subtitleOf(entry), parent)
{
    setObjectName(u"activity-tile"_s);
    setLeading(new IconView(u"history"_s, tileIconSize, Brand::muted));
    // The time is the created_at text passed through when(), in caption type on one line.
    auto *time = textLabel(when(s(entry, "created_at"_L1)), Brand::Type::caption, Brand::muted,
                           nullptr, Wrap::No);
    time->setObjectName(u"activity-time"_s);
    addTrailing(time);
    setDense(true);
    setClickable(false);
}

QWidget *historyPanel(const QList<Record> &entries, const QString &emptyText)
{
    // The tiles are made without a parent; column() takes them into its layout.
    QList<QWidget *> tiles;
    for (const Record &entry : entries)
        tiles << new ActivityTile(entry);
    // The cast gives both branches of the conditional the same type, QWidget *.
    QWidget *body = tiles.isEmpty() ? static_cast<QWidget *>(new EmptyNote(emptyText, u"history"_s))
                                    : column(tiles, 0, rowsGapAfter);
    auto *panel = new Panel(u"History"_s, std::nullopt, body, nullptr, false);
    panel->setObjectName(u"panel-history"_s);
    return panel;
}

// ---- Pager -----------------------------------------------------------------------------

QString Pager::text(qint64 page, qint64 pages, qint64 total)
{
    // Page 2 of 5 with 93 results gives "93 in all · page 2 of 5".
    return QString::number(total) + u" in all · page "_s + QString::number(page) + u" of "_s +
           QString::number(pages);
}

Pager::Pager(qint64 page, qint64 pages, qint64 total, std::function<void(qint64)> onPage,
             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pager"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(pagerGap);
    // The stretch comes first, which pushes the text and both arrows to the right edge.
    row->addStretch(1);
    auto *label =
        textLabel(text(page, pages, total), Brand::Type::caption, Brand::muted, this, Wrap::No);
    label->setObjectName(u"pager-text"_s);
    row->addWidget(label);
    row->addSpacing(pagerTextGap);
    // Captures row and this by reference; it is called only while the constructor runs.
    auto arrow = [&](const QString &icon, const QString &tip, const char *name, qint64 target,
                     bool enabled) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1StringView(name));
        // A disabled arrow is drawn in the empty-icon colour as well as being disabled, so it
        // reads as unavailable.
        button->setIcon(Brand::icon(icon, enabled ? Brand::navy : Brand::emptyIcon));
        button->setIconSize(QSize(pagerIconSize, pagerIconSize));
        button->setAccessibleName(tip);
        setPlainToolTip(button, tip);
        button->setEnabled(enabled);
        button->setCursor(Qt::PointingHandCursor);
        // onPage and target are copied into the slot because it runs long after the constructor
        // has returned; an empty onPage makes a click do nothing.
        connect(button, &QToolButton::clicked, this, [onPage, target] {
            if (onPage)
                onPage(target);
        });
        row->addWidget(button);
    };
    // Enabled only from page 2 on, so page 0 is never asked for.
    arrow(u"chevron_left"_s, u"Previous page"_s, "pager-previous", page - 1, page >= 2);
    // Enabled while page < pages; with no results (pages 0) and page 1, both arrows are off.
    arrow(u"chevron_right"_s, u"Next page"_s, "pager-next", page + 1, page < pages);
}

// ---- fields and buttons ----------------------------------------------------------------

namespace {

// The width a field's text gets inside it at the field's present width: the style's contents
// rectangle (border and padding), less the text margins, Qt's own two pixels each side, and
// the room of the buttons shown inside it.
int textRoom(const QLineEdit *field)
{
    // Filled in the way QLineEdit fills it for painting, so the style reports the same contents
    // rectangle that the text is later drawn in.
    QStyleOptionFrame option;
    option.initFrom(field);
    // Uses the field's present width and hinted height, because the field has not been laid out
    // yet.
    option.rect = QRect(QPoint(), QSize(field->width(), field->sizeHint().height()));
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    // A contents rectangle 260 wide with no text margins leaves 256.
    int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    // Each inside button whose action is visible takes its hint width plus 4. That covers the
    // leading search icon, and the clear button only while there is text.
    for (const QObject *child : field->children()) {
        const auto *button = qobject_cast<const QToolButton *>(child);
        if (button && button->defaultAction() && button->defaultAction()->isVisible())
            room -= button->sizeHint().width() + 4;
    }
    return room;
}

} // namespace

QLineEdit *searchField(const QString &hint, int width)
{
    auto *field = new QLineEdit;
    field->setObjectName(u"search-field"_s);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    // Fixed, so a layout never narrows the field below the width asked for.
    field->setFixedWidth(width);
    field->setClearButtonEnabled(true);
    // Qt keeps the room of its clear button while the field is empty (the button only fades),
    // which cuts the hint: the button is there only while there is something to clear.
    if (auto *clear = field->findChild<QAction *>(u"_q_qlineeditclearaction"_s)) {
        // Hidden from the start because a new field is empty.
        clear->setVisible(false);
        QObject::connect(field, &QLineEdit::textChanged, clear,
                         [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    }
    field->addAction(Brand::icon(u"search"_s, Brand::muted), QLineEdit::LeadingPosition);
    markSearchField(field);
    // The whole hint in view: wider than asked when the hint needs it.
    field->ensurePolished();
    const int need = QFontMetrics(field->font()).horizontalAdvance(hint);
    const int room = textRoom(field);
    // Widened by exactly the shortfall. At width 280 a hint needing 250 with 230 of room gives 280
    // + 250 − 230 = 300.
    if (need > room)
        field->setFixedWidth(width + need - room);
    return field;
}

QComboBox *dropDown(const QString &name, const QString &accessibleName,
                    const QList<std::pair<QString, QString>> &items,
                    std::function<void(const QString &)> onPick)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setCursor(Qt::PointingHandCursor);
    // The closed box is as wide as its widest label.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The arrow inside the rounded field, without the platform's separate button. The list
    // drops down below the field with every choice in view (not the style's menu over it,
    // which a style sheet leaves too short), the chosen row in white on the brand's blue.
    box->setStyleSheet(
        u"QComboBox { padding-right: 36px; combobox-popup: 0; } QComboBox::drop-down { "
        "subcontrol-origin: padding; subcontrol-position: center right; "
        "width: 32px; border: none; } QComboBox::down-arrow { image: "
        "url(:/assets/icons/arrow_drop_down.svg); width: 22px; height: 22px; }"
        "QComboBox QAbstractItemView { background: %1; color: %2; outline: none; "
        "selection-background-color: %3; selection-color: %1; }"_s.arg(
            Brand::css(Brand::white), Brand::css(Brand::navy), Brand::css(Brand::brandBlue)));
    for (const auto &[label, value] : items)
        box->addItem(label, value);
    // At least 10 rows, or every item when there are more, so the list never needs to scroll.
    box->setMaxVisibleItems(std::max(10, int(items.size())));
    // activated fires on each pick by the user, even of the item already shown, and not when the
    // index is changed from code.
    QObject::connect(box, &QComboBox::activated, box, [box, onPick = std::move(onPick)](int index) {
        if (onPick)
            onPick(box->itemData(index).toString());
    });
    return box;
}

QWidget *filterCard(const QList<QWidget *> &items)
{
    auto *card = new Card;
    card->setObjectName(u"filter-card"_s);
    // filterGap is given for both gaps, between items in a line and between wrapped lines.
    auto *flow = new FlowLayout(filterGap, filterGap, card);
    flow->setContentsMargins(filterPadding, filterPadding, filterPadding, filterPadding);
    // The items are taken over by the card through its layout.
    for (QWidget *item : items)
        flow->addWidget(item);
    return card;
}

QPushButton *actionButton(const QString &text, const QString &icon, QRgb color, bool filled)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    // A filled button has a white icon to match its white text; an outlined one has its icon in
    // the action's colour.
    button->setIcon(Brand::icon(icon, filled ? Brand::white : color));
    button->setIconSize(QSize(buttonIconSize, buttonIconSize));
    const QString css = Brand::css(color);
    if (filled) {
        // On hover the fill darkens by hoverDarker; the border is removed so the colour fills the
        // whole button.
        button->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border: none; }"
            "QPushButton:hover { background: %3; }"_s.arg(
                css, Brand::css(Brand::white), Brand::color(color).darker(hoverDarker).name()));
    } else {
        // The outline uses the action's colour for both text and border, over white, with the chip
        // hover colour under the mouse.
        button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: 1px solid %2; }"
                              "QPushButton:hover { background: %3; }"_s.arg(
                                  Brand::css(Brand::white), css, Brand::css(Brand::chipHover)));
    }
    return button;
}

namespace {

// A one-pixel line between the rows of a card.
class RowDivider : public QWidget {
public:
    RowDivider()
    {
        setObjectName(u"row-divider"_s);
        setFixedHeight(1);
        // Without auto-fill the widget paints nothing, and the palette's Window colour would never
        // show.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Brand::color(Brand::rowDivider));
        setPalette(pal);
    }
};

} // namespace

QWidget *rowsCard(const QList<QWidget *> &rows, bool dividers)
{
    auto *card = new Card;
    card->setObjectName(u"list-card"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    // No margins or spacing, so each divider touches the rows above and below it.
    column->setSpacing(0);
    for (qsizetype n = 0; n < rows.size(); ++n) {
        // Added before every row but the first, so three rows get two dividers and a single row
        // gets none.
        if (n > 0 && dividers)
            column->addWidget(new RowDivider);
        column->addWidget(rows[n]);
    }
    return card;
}

void replaceContent(QVBoxLayout *layout, QPointer<QWidget> &shown, QWidget *next)
{
    // Only the first QScrollArea that findChild finds inside the old content is remembered.
    int scrolled = 0;
    if (shown) {
        if (const auto *area = shown->findChild<QScrollArea *>())
            scrolled = area->verticalScrollBar()->value();
        // Hidden at once so it leaves the screen now. deleteLater lets the handler that called
        // this return before the widget goes.
        shown->hide();
        shown->deleteLater();
    }
    layout->addWidget(next);
    next->show(); // at once, not after the next turn of the event loop
    shown = next;
    // Zero needs no restoring, and no timer is posted.
    if (scrolled <= 0)
        return;
    // The value is set on the new content's first scroll area. QScrollBar clamps it, so a shorter
    // new body ends at its bottom. The timer is tied to area, so the call is dropped if the area
    // is deleted first.
    if (auto *area = next->findChild<QScrollArea *>()) {
        // Once the new content has its height.
        QTimer::singleShot(0, area,
                           [area, scrolled] { area->verticalScrollBar()->setValue(scrolled); });
    }
}

QWidget *column(const QList<QWidget *> &items, int spacing, int after)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    // after is a bottom margin only; the sides and top get no room.
    layout->setContentsMargins(0, 0, 0, after);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return box;
}

QWidget *centredSpinner(const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    // spinnerRoom on all four sides keeps the ring clear of the edges of whatever holds it.
    column->setContentsMargins(spinnerRoom, spinnerRoom, spinnerRoom, spinnerRoom);
    column->addWidget(new Spinner, 0, Qt::AlignCenter);
    return box;
}

QString avatarLetter(const QString &name)
{
    // An empty name gives "?" without calling initialOf.
    return name.isEmpty() ? u"?"_s : initialOf(name).toUpper();
}

QPlainTextEdit *reasonField(const QString &label, int minLines, int maxLines)
{
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"reason-field"_s);
    // Tab moves the focus on instead of typing a tab into the reason.
    field->setTabChangesFocus(true);
    // Fixed vertically, so its height comes only from growWithText and not from the layout.
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fitted again once the style sheet gives the field its frame.
    growWithText(field, minLines, maxLines);
    field->setAccessibleName(label);
    return field;
}

ReasonDialog reasonDialog(const QString &title, int width, const QString &text,
                          const QString &fieldLabel, int minLines, int maxLines,
                          const QString &action, QRgb color, bool focusField)
{
    // The dialog's padding is taken off both sides, so the card's content is width − 2 ×
    // dialogPadding wide.
    auto *card = new DialogCard(title, width - 2 * Brand::dialogPadding);
    auto *message = textLabel(text, Brand::Type::body, Brand::bodyText);
    message->setObjectName(u"dialog-text"_s);
    card->body()->addWidget(message);
    card->body()->addSpacing(textToFieldGap);
    auto *label = textLabel(fieldLabel, Brand::Type::fieldLabel, Brand::navy);
    label->setObjectName(u"reason-label"_s);
    card->body()->addWidget(label);
    card->body()->addSpacing(Brand::fieldLabelGap);
    QPlainTextEdit *field = reasonField(fieldLabel, minLines, maxLines);
    card->body()->addWidget(field);
    // Cancel gives no answer value (nullopt), unlike the action button, which answers 1.
    card->addButton(u"Cancel"_s, ButtonKind::text, std::nullopt)->setObjectName(u"dialog-cancel"_s);
    QPushButton *ok = card->addButton(action, ButtonKind::filled, 1);
    ok->setObjectName(u"dialog-ok"_s);
    // Only the background is set here; the rest of the filled look comes from ButtonKind::filled.
    ok->setStyleSheet(u"QPushButton { background: %1; }"_s.arg(Brand::css(color)));
    // Without a focus proxy the focus goes where the card puts it, which the header gives as the
    // action button.
    if (focusField)
        card->setFocusProxy(field);
    return {card, field};
}

QStringList words(const Record &record, QLatin1StringView key)
{
    QStringList out;
    const QJsonValue value = record.value(key);
    // A missing key, or a value that is not an array, gives an empty list.
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &item : array) {
        // Strings are kept as they are and numbers go through QString::number, so 3 gives "3" and
        // 2.5 gives "2.5". Booleans, objects and nulls are skipped.
        if (item.isString())
            out << item.toString();
        else if (item.isDouble())
            out << QString::number(item.toDouble());
    }
    return out;
}

// ---- the documents folder --------------------------------------------------------------

namespace {

std::unique_ptr<QTemporaryDir> &documentsDir()
{
    // A function-local static: empty until documentsFolder first succeeds, and emptied again by
    // removeDocumentsFolder.
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// Held beside the folder while the program that made it runs ("<folder>.lock"), so that the
// next start can tell a folder left by a program that was killed from one still in use.
std::unique_ptr<QLockFile> &documentsLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

bool usable(const QTemporaryDir &dir, const QString &root)
{
    // The folder must still exist as a real directory, not a symlink, whose parent is the present
    // temporary root. If the root has changed or the folder is gone, a new one is made.
    if (!dir.isValid())
        return false;
    const QFileInfo info(dir.path());
    return info.isDir() && !info.isSymLink() &&
           QDir::cleanPath(info.absolutePath()) ==
               QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

} // namespace

std::optional<QString> documentsFolder()
{
    const QString root = platform::folders().temporary();
    std::unique_ptr<QTemporaryDir> &dir = documentsDir();
    // The same folder is handed back for the whole run while it stays usable.
    if (dir && usable(*dir, root))
        return dir->path();
    static bool cleanupRegistered = false;
    // Registered only once, and only when an application object exists. qAddPostRoutine runs the
    // removal when that object is destroyed.
    if (!cleanupRegistered && QCoreApplication::instance()) {
        cleanupRegistered = true;
        qAddPostRoutine(removeDocumentsFolder);
    }
    // Makes the temporary root and any missing parents; if that fails there is no folder.
    if (!QDir().mkpath(root))
        return std::nullopt;
    // QTemporaryDir makes the folder with a random name, owner-only; the permissions are set
    // again in case the system's defaults say otherwise.
    auto made = std::make_unique<QTemporaryDir>(QDir(root).filePath(u"korvid-review-XXXXXX"_s));
    // On failure, made goes out of scope and QTemporaryDir removes the half-made folder.
    if (!made->isValid() ||
        !QFile::setPermissions(made->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner))
        return std::nullopt;
    auto lock = std::make_unique<QLockFile>(made->path() + u".lock"_s);
    lock->setStaleLockTime(0); // only a lock whose program has ended is stale
    // Tries without waiting; if the lock cannot be taken there is no folder, and the new one is
    // removed.
    if (!lock->tryLock(0))
        return std::nullopt;
    // Both are stored only after every step has passed. Assigning over an older folder and lock
    // that are no longer usable removes that folder and releases its lock.
    documentsLock() = std::move(lock);
    dir = std::move(made);
    return dir->path();
}

void removeDocumentsFolder()
{
    // The folder goes before its lock is released, so another run's removeLeftoverDocumentFolders
    // still finds the lock held and leaves the folder alone. Calling this twice does nothing the
    // second time.
    documentsDir().reset();  // QTemporaryDir removes the folder and everything in it
    documentsLock().reset(); // and the lock beside it
}

int removeLeftoverDocumentFolders()
{
    const QString root = platform::folders().temporary();
    const std::unique_ptr<QTemporaryDir> &own = documentsDir();
    int removed = 0;
    const QFileInfoList entries =
        QDir(root).entryInfoList({u"korvid-review-*"_s}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir())
            continue; // never followed: only folders of our own name go
        // This run's own folder is skipped even though its lock would be taken.
        if (own && QFileInfo(own->path()) == entry)
            continue;
#ifndef Q_OS_WIN
        // On systems other than Windows, folders owned by another user are left alone.
        if (entry.ownerId() != ::getuid())
            continue;
#endif
        // A lock held means the program that made the folder still runs.
        QLockFile lock(entry.absoluteFilePath() + u".lock"_s);
        lock.setStaleLockTime(0);
        // If the lock can be taken, the process recorded in it is gone. The QLockFile unlocks at
        // the end of the iteration, which removes the lock file too.
        if (!lock.tryLock(0))
            continue;
        // Counted only when everything inside could be removed.
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

std::optional<QString> saveDocument(const QString &name, const QByteArray &bytes)
{
    const std::optional<QString> folder = documentsFolder();
    // With no folder there is nothing to save into.
    if (!folder)
        return std::nullopt;
    return saveNew(*folder, safeFileName(name), bytes);
}

} // namespace korvid::admin
