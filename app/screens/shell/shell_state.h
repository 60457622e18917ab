#pragma once
// The model of the signed-in frame. ShellState turns the signed-in user's record (roles,
// platform permissions, institution memberships) into the console label, the role name, the
// home dashboard, the navigation groups and their entries; it keeps the current entry, the
// chosen school and the refresh counter, and says which page each entry starts with. It holds
// no widgets: the Shell (shell.h) shows it and rebuilds whenever it emits changed().
//
// Everything derived is recomputed from the Session's current user record on each call, so a
// refreshed record or a new unread count shows at the next build without losing the page.
//
// Pages switch entries only through go(key, schoolSlug). Page keys are "home",
// "notifications", "admin.institutions", "admin.professionals", "admin.users", "admin.audit",
// "school:" + slug, "teaching", "assignments", "exams", "live", "calendar", "children" and
// "account". A key that the user's groups do not offer falls back to "home" at the next build.
#include "api.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korvid {

class Session;

namespace detail {

// One navigation entry. `icon` is the base name of a Material icon (ui: Brand::icon).
struct Item {
    QString key;
    QString label;
    QString icon;
    bool schoolScoped = false; // the page works on one school and receives its slug
    qint64 badge = 0;          // 0 shows no badge
    bool operator==(const Item &) const = default;
};

// A titled group of entries; it may have none (the title is then shown alone).
struct Group {
    QString title;
    QList<Item> items;
    bool operator==(const Group &) const = default;
};

} // namespace detail

// What one build of the frame shows. Made by ShellState::frame().
struct ShellFrame {
    QList<detail::Group> groups;
    detail::Item current;        // the current entry (after the fall-back to "home")
    std::optional<QString> slug; // the school slug in effect (school-scoped entries only)
    QString stackKey;            // entry key + ":" + slug (or "") + ":" + refreshCount
    bool notInSchool = false;    // school-scoped, yet no school the entry can use
    QList<Record> pickerSchools; // the school picker's choices; empty: no picker
};

// The first page of an entry: which registered page builds it and the school it works on.
// `page` is the entry key itself, except for:
//   "home" of an administrator       -> "admin.overview"
//   "home" of a school dashboard user -> "school" (schoolSlug: that school)
//   "home" of a teacher               -> "teaching"
//   "school:" + slug                  -> "school" (schoolSlug: the text after "school:")
//   a key that has no page of its own -> "home" (the learner's home page)
struct RootPage {
    QString page;
    QString schoolSlug;
    bool operator==(const RootPage &) const = default;
};

class ShellState : public QObject {
    Q_OBJECT
public:
    explicit ShellState(Session &session, QObject *parent = nullptr);

    Session &session() const { return m_session; }

    // ---- fields ----
    QString pageKey() const { return m_pageKey; }
    std::optional<QString> chosenSlug() const { return m_chosenSlug; }
    int refreshCount() const { return m_refreshCount; }
    QDateTime refreshedAt() const { return m_refreshedAt; }

    // ---- operations ----
    // Makes `key` the current entry; with a slug, also the chosen school. Rebuilds the frame.
    void go(const QString &key, const std::optional<QString> &schoolSlug = std::nullopt);
    // Starts the current page afresh: refreshCount + 1, refreshedAt := now. Rebuilds.
    void refresh();
    // A tap on a sidebar entry: the current entry again emits reselected() (the frame closes
    // every page opened on top); another entry becomes current.
    void select(const QString &key);
    // The school picker's choice: sets chosenSlug and rebuilds.
    void pickSchool(const QString &slug);

    // Each of the four above leaves the page on screen. The frame sets how: `leaving` runs
    // `change` once the page agrees to be left (at once for most pages; a timed test asks
    // first) or `stay` when it does not. Without one the change is made at once.
    using Leaving = std::function<void(std::function<void()> change, std::function<void()> stay)>;
    void setLeaving(Leaving leaving) { m_leaving = std::move(leaving); }

    // ---- derived values ----
    Record me() const;
    QString consoleLabel() const;
    bool isAdmin() const;
    bool isTeacher() const;
    QString roleName() const;
    // The school slug the learning pages work on (std::nullopt: no school to work on).
    std::optional<QString> slug() const;

    // Internal to the frame; public so the tables can be tested as data.
    QStringList _roles() const;
    QStringList _platform() const;
    bool _can(const QString &permission) const;
    QList<Record> _consoleSchools() const;
    QString _homeKind() const; // "admin", "school:" + slug, "teaching" or "learner"
    QList<Record> _schoolsFor() const;
    QList<detail::Group> _groups() const;
    RootPage _root(const QString &key, const std::optional<QString> &slug) const;

    // One build: chooses the current entry (a key that is not offered silently becomes
    // "home"), the slug in effect, the stack key, the "not in a school class" case and the
    // school picker's choices.
    ShellFrame frame();

Q_SIGNALS:
    // The frame must be rebuilt (entry, school or refresh counter changed).
    void changed();
    // The current entry was selected again: back to its first page.
    void reselected();

private:
    Session &m_session;
    QString m_pageKey = QStringLiteral("home");
    std::optional<QString> m_chosenSlug;
    int m_refreshCount = 0;
    QDateTime m_refreshedAt;
    Leaving m_leaving;

    void leave(std::function<void()> change);
};

} // namespace korvid
