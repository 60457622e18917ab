#pragma once
// Page building blocks: the frame, title, sections, change chip, error panel and the loader
// that every page is assembled from. Status pills live in ui/pill.h, the sign-in frame in
// ui/auth_frame.h.
//
// Ownership: every block is a QWidget; widgets handed to a block (children, rows, trailing,
// the page a Loader builds) are reparented into it and owned by it from then on.
//
// Text: every text a block is given is shown as plain text, whatever it holds ("<b>", "&",
// "<img …>" show as typed). Screens make their own labels with textLabel() and set tooltips
// with setPlainToolTip() (ui/text.h, which says why); rows are ListRow (ui/list_row.h), and the
// shared layouts and the elided label are in ui/layouts.h. Type comes from a role
// (Brand::Type), colours from Brand by meaning.
#include "ui/pill.h"
#include "ui/text.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace korvid {

// An asynchronous operation that completes when the work is done. Used for pull-to-refresh and
// for a Loader's reload; it must not throw (a Loader's reload never does).
using AsyncAction = std::function<QCoro::Task<>()>;

// ---- Spinner ----------------------------------------------------------------------------

// An indeterminate progress ring in brand blue. It animates only while visible. With
// setProgress(p) for p in [0, 1] it shows a still, partial ring instead (the pull of a
// pull-to-refresh before it is released); setProgress(-1) returns to spinning.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultDiameter = 36;

    explicit Spinner(int diameter = defaultDiameter, QWidget *parent = nullptr);

    void setProgress(qreal progress);
    qreal progress() const { return m_progress; }
    // Draws the ring on a white disc (for a spinner floating over content).
    void setDisc(bool disc);
    bool isSpinning() const;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    int m_diameter;
    qreal m_progress = -1;
    int m_angle = 120; // starts with a long sweep, so a still frame reads as a spinner
    bool m_disc = false;
    QTimer *m_timer;
};

// ---- Card -------------------------------------------------------------------------------

// A white surface with corner radius 14 and a 1-pixel border, the card of the theme.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// ---- PageBody ---------------------------------------------------------------------------

// A vertically scrolling page: the children top to bottom, stretched to the width of a column
// that is centred and at most `maxWidth` wide, inside margins of 28/24/28/40.
//
// When `onRefresh` is given, scrolling past the top (mouse wheel, touchpad, or dragging the page
// down with the mouse or a finger) shows a spinner at the top and runs `onRefresh`; the spinner
// stays until it completes. Only one refresh runs at a time. The page may be destroyed while a
// refresh runs (a Loader's reload replaces the page it built): the operation still completes
// and the page is left alone.
class PageBody : public QWidget {
    Q_OBJECT
public:
    // How far (logical pixels) the page must be pulled past its top to refresh.
    static constexpr int pullThreshold = 72;

    explicit PageBody(QList<QWidget *> children = {}, AsyncAction onRefresh = {},
                      int maxWidth = 980, QWidget *parent = nullptr);

    // Appends a child below the others.
    void add(QWidget *child);
    int maxWidth() const { return m_maxWidth; }
    bool isRefreshing() const { return m_refreshing; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // Runs onRefresh as a pull would (shows the spinner, waits for it). Does nothing without an
    // onRefresh or while a refresh runs.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool atTop() const;
    void setPull(qreal pixels);
    void releasePull();
    void placeIndicator();
    void startRefresh();

    AsyncAction m_onRefresh;
    int m_maxWidth;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    Spinner *m_indicator;
    QTimer *m_wheelIdle;
    qreal m_pull = 0;
    bool m_refreshing = false;
    bool m_dragging = false;
    qreal m_dragStartY = 0;
};

// ---- PageTitle --------------------------------------------------------------------------

// The page's title (heading font 26, extra bold, navy) and, when not empty, a grey subtitle
// below it; on the right, top-aligned, an optional trailing widget (a button or a menu).
// A gap of 20 follows.
class PageTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int gapAfter = 20;

    explicit PageTitle(QString title, QString subtitle = {}, QWidget *trailing = nullptr,
                       QWidget *parent = nullptr);
};

// ---- Section ----------------------------------------------------------------------------

// A titled card of rows: the title (16.5, bold), a gap of 10, then a card holding the rows
// with a 1-pixel divider between consecutive rows (none before the first or after the last).
// Without rows the card holds one grey line: `emptyText`, or "Nothing here yet.". A gap of 24
// follows.
class Section : public QWidget {
    Q_OBJECT
public:
    static constexpr int gapAfterTitle = 10;
    static constexpr int gapAfter = 24;
    static const QString defaultEmptyText;

    explicit Section(QString title, QList<QWidget *> rows, QString emptyText = {},
                     QWidget *parent = nullptr);

    Card *card() const { return m_card; }

private:
    Card *m_card;
};

// ---- ChangeChip -------------------------------------------------------------------------

// The change of a key figure: "up" gives a green arrow pointing up and right and green text,
// "down" a red arrow pointing down and right and red text, anything else the grey text alone.
// Takes only the width it needs. Given less, it is drawn smaller, down to `minScale`, and
// beyond that its text ends with "…" (the whole text in its tooltip); given more, it stands
// against its right edge.
class ChangeChip : public QWidget {
    Q_OBJECT
public:
    enum class Direction { up, down, none };
    static Direction direction(const QString &dir);
    static constexpr qreal minScale = 0.8;

    explicit ChangeChip(QString dir, QString text, QWidget *parent = nullptr);

    Direction dir() const { return m_dir; }
    QString text() const { return m_text; }
    // What it shows at its present width: the scale it is drawn at and the text.
    qreal shownScale() const { return fit(width()).scale; }
    QString shownText() const { return fit(width()).text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Fit {
        qreal scale = 1;
        QString text;
        qreal width = 0; // of the arrow and the text, at full size
    };
    Fit fit(int width) const;
    qreal arrowWidth() const;

    Direction m_dir;
    QString m_text;
};

// ---- ErrorPanel -------------------------------------------------------------------------

// A failed load: centred in its space, a struck-through cloud, the message below it and, when
// `onRetry` is given, a tonal "Try again" button (object name "retry") that calls it.
class ErrorPanel : public QWidget {
    Q_OBJECT
public:
    explicit ErrorPanel(QString message, std::function<void()> onRetry = {},
                        QWidget *parent = nullptr);

    QString message() const { return m_message; }

private:
    QString m_message;
};

// ---- Loader -----------------------------------------------------------------------------

// Owns one asynchronous load of a page's data and shows, in its place:
//   - while loading, a centred spinner (object name "loader-spinner") with 32 px around it;
//   - when the load gives a value, the page that `build(value, reload)` returns;
//   - when the load (or the build) throws, an ErrorPanel (object name "loader-error") with the
//     ApiException's message, or "Something went wrong. Try again." for any other exception;
//     its "Try again" reloads.
//
// The first load starts when the Loader is first shown. `reload()` starts the load again,
// shows the spinner (nothing of the previous page remains) and completes when that load has
// finished; it never throws, so it can be handed to PageBody as `onRefresh` and awaited after
// an action that changed the data. A newer reload supersedes an older one still running.
//
// The load is any callable that returns QCoro::Task<T>; the build is any callable taking
// (const T &value, const AsyncAction &reload) and returning the page widget:
//
//     auto *loader = new Loader(
//         [api]() -> QCoro::Task<Record> { co_return asMap(co_await api->get(u"/home"_s)); },
//         [](const Record &home, const AsyncAction &reload) -> QWidget * {
//             return new PageBody({new PageTitle(s(home, "title"_L1))}, reload, 980);
//         });
//
// The Loader keeps the load callable alive while a load runs, so a capturing lambda coroutine
// is safe even when the Loader goes away mid-load; the result is then dropped.
class Loader : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, loading, ready, failed };
    static const QString genericError;

    // Builds the page from a value once a load has succeeded.
    using PageFactory = std::function<QWidget *(const AsyncAction &reload)>;
    // One type-erased load: runs the load and gives the factory that builds its page.
    using ErasedLoad = std::function<QCoro::Task<PageFactory>()>;

    template <typename Load, typename Build>
    requires std::is_invocable_v<Load &> &&
        (!std::is_convertible_v<Build, QWidget *>)Loader(Load load, Build build,
                                                         QWidget *parent = nullptr)
        : Loader(erase(std::move(load), std::move(build)), parent)
    {
    }
    explicit Loader(ErasedLoad load, QWidget *parent = nullptr);
    ~Loader() override;

    QCoro::Task<> reload();
    // A reload bound to this Loader through a QPointer: once the Loader is gone it completes at
    // once. This is what `build` receives.
    AsyncAction reloader();

    State state() const { return m_state; }
    // The page built by the last successful load, or nullptr.
    QWidget *page() const { return m_state == State::ready ? m_current.data() : nullptr; }
    // The message of the error panel while failed, else empty.
    QString errorMessage() const { return m_error; }

Q_SIGNALS:
    void stateChanged(korvid::Loader::State state);

protected:
    void showEvent(QShowEvent *event) override;

private:
    template <typename Load, typename Build> static ErasedLoad erase(Load load, Build build)
    {
        using T = typename std::invoke_result_t<Load &>::value_type;
        struct Parts {
            Load load;
            Build build;
        };
        auto parts = std::make_shared<Parts>(Parts{std::move(load), std::move(build)});
        return [parts]() -> QCoro::Task<PageFactory> {
            const auto keep = parts; // outlives this lambda object while suspended
            T value = co_await keep->load();
            co_return [keep, value = std::move(value)](const AsyncAction &reload) -> QWidget * {
                return keep->build(value, reload);
            };
        };
    }

    QCoro::Task<> _load();
    void _present(QWidget *widget, State state);

    std::shared_ptr<ErasedLoad> m_load;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_current;
    State m_state = State::idle;
    QString m_error;
    quint64 m_generation = 0;
};

} // namespace korvid
