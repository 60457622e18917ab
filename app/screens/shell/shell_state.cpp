/*
 * Builds the signed-in frame's navigation model from the user record and the Session, and keeps
 * the little state the frame can change: the selected entry key, the chosen school slug and a
 * refresh counter. go, select, pickSchool and refresh change that state only inside leave, which
 * either applies the change at once or hands it to the leaving hook so the page on screen can let
 * it through or keep it. Each applied change emits changed. frame() then assembles the groups,
 * resolves the current entry, its school and the stack key, and _root maps an entry key to the
 * page key and school the page table is looked up by.
 */
#include "screens/shell/shell_state.h"

#include "clock.h"
#include "session.h"
#include "ui/format.h"

#include <QJsonArray>
#include <QPointer>
#include <array>
#include <utility>

namespace korvid {
namespace {

using namespace Qt::StringLiterals;

bool hasPermission(const Record &institution, const QString &permission)
{
    return textsOf(institution.value("permissions"_L1)).contains(permission);
}

// Role codes in order of precedence with their labels.
constexpr std::array<std::pair<const char *, const char *>, 13> roleLabels{{
    {"super_admin", "Super Admin"},
    {"support_admin", "Support"},
    {"finance_admin", "Finance"},
    {"content_moderator", "Moderator"},
    {"verification_officer", "Verification"},
    {"inst_owner", "School owner"},
    {"inst_admin", "School admin"},
    {"teacher", "Teacher"},
    {"inst_bursar", "Bursar"},
    {"professional", "Educator"},
    {"guardian", "Parent"},
    {"inst_student", "Student"},
    {"learner", "Learner"},
}};

detail::Item item(const QString &key, const QString &label, const QString &icon,
                  bool schoolScoped = false, qint64 badge = 0)
{
    return detail::Item{key, label, icon, schoolScoped, badge};
}

} // namespace

// The refresh time starts at construction, so the top bar has a time to show before any refresh.
ShellState::ShellState(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_refreshedAt(clock::now())
{
}

// With no hook installed the change runs at once. Otherwise the hook gets the change and a stay
// callback; stay re-emits changed so the frame syncs back to the state that was kept. The QPointer
// makes both callbacks do nothing if the state is gone by the time the hook calls them.
void ShellState::leave(std::function<void()> change)
{
    if (!m_leaving) {
        change();
        return;
    }
    // Staying: the frame shows the state as it was (the school picker goes back).
    QPointer<ShellState> self(this);
    m_leaving(std::move(change), [self] {
        if (self)
            Q_EMIT self->changed();
    });
}

// The slug replaces the chosen school only when one is given; nullopt keeps the earlier choice.
// The key is not checked here: frame() falls back to the first entry if it is not offered.
void ShellState::go(const QString &key, const std::optional<QString> &schoolSlug)
{
    QPointer<ShellState> self(this);
    leave([self, key, schoolSlug] {
        if (!self)
            return;
        self->m_pageKey = key;
        if (schoolSlug)
            self->m_chosenSlug = schoolSlug;
        Q_EMIT self->changed();
    });
}

void ShellState::refresh()
{
    QPointer<ShellState> self(this);
    leave([self] {
        if (!self)
            return;
        ++self->m_refreshCount;
        self->m_refreshedAt = clock::now();
        Q_EMIT self->changed();
    });
}

// Tapping the entry already current emits reselected rather than changed, so the Shell pops its
// stack to the root page without rebuilding.
void ShellState::select(const QString &key)
{
    QPointer<ShellState> self(this);
    leave([self, key] {
        if (!self)
            return;
        if (key == self->m_pageKey) {
            Q_EMIT self->reselected();
            return;
        }
        self->m_pageKey = key;
        Q_EMIT self->changed();
    });
}

// Any slug is stored; slug() ignores a choice that is not in the current school list.
void ShellState::pickSchool(const QString &slug)
{
    QPointer<ShellState> self(this);
    leave([self, slug] {
        if (!self)
            return;
        self->m_chosenSlug = slug;
        Q_EMIT self->changed();
    });
}

// With nobody signed in this is an empty record, so every role, permission and institution read
// below comes back empty.
Record ShellState::me() const
{
    return m_session.user().value_or(Record());
}

QStringList ShellState::_roles() const
{
    return textsOf(me().value("roles"_L1));
}

QStringList ShellState::_platform() const
{
    return textsOf(me().value("platform_permissions"_L1));
}

bool ShellState::_can(const QString &permission) const
{
    return _platform().contains(permission);
}

bool ShellState::isAdmin() const
{
    return _can(u"admin.dashboard"_s);
}

QList<Record> ShellState::_consoleSchools() const
{
    QList<Record> out;
    for (const Record &institution : listOrEmpty(me(), "institutions"_L1)) {
        if (hasPermission(institution, u"inst.dashboard"_s))
            out.append(institution);
    }
    return out;
}

bool ShellState::isTeacher() const
{
    for (const Record &institution : listOrEmpty(me(), "institutions"_L1)) {
        if (s(institution, "type"_L1) == "school"_L1 &&
            s(institution, "status"_L1) == "approved"_L1 &&
            hasPermission(institution, u"inst.teaching"_s))
            return true;
    }
    return false;
}

// Precedence is admin, then the first console school, then teaching, then learner. For example, a
// user without admin.dashboard who has consoles "north" and "south" gets "school:north".
QString ShellState::_homeKind() const
{
    if (isAdmin())
        return u"admin"_s;
    const QList<Record> consoles = _consoleSchools();
    if (!consoles.isEmpty())
        return "school:"_L1 + s(consoles.first(), "slug"_L1);
    if (isTeacher())
        return u"teaching"_s;
    return u"learner"_s;
}

// The calendar offers every school of the session; the other school-bound entries offer only
// learning schools.
QList<Record> ShellState::_schoolsFor() const
{
    return m_pageKey == "calendar"_L1 ? m_session.schools() : m_session.learningSchools();
}

// The chosen slug holds only while it names a school in the current list; otherwise the first
// school's slug is used. For example, chosen "south" with only "north" listed gives "north". The
// result is nullopt when there are no schools.
std::optional<QString> ShellState::slug() const
{
    const QList<Record> schools = _schoolsFor();
    if (schools.isEmpty())
        return std::nullopt;
    if (m_chosenSlug) {
        for (const Record &school : schools) {
            if (s(school, "slug"_L1) == *m_chosenSlug)
                return m_chosenSlug;
        }
    }
    return s(schools.first(), "slug"_L1);
}

// The super_admin role is checked before the admin permission, so a super admin never gets the
// plain admin label.
QString ShellState::consoleLabel() const
{
    if (_roles().contains("super_admin"_L1))
        return u"SUPER ADMIN CONSOLE"_s;
    if (isAdmin())
        return u"ADMIN CONSOLE"_s;
    if (!_consoleSchools().isEmpty())
        return u"SCHOOL CONSOLE"_s;
    if (isTeacher())
        return u"TEACHER"_s;
    if (m_session.isParent())
        return u"PARENT"_s;
    return u"LEARNING"_s;
}

QString ShellState::roleName() const
{
    const QStringList roles = _roles();
    // The table order is the precedence: the first code in the table that the user holds wins. A
    // user with both "teacher" and "guardian" is shown as "Teacher".
    for (const auto &[code, label] : roleLabels) {
        if (roles.contains(QLatin1StringView(code)))
            return QString::fromUtf8(label);
    }
    if (roles.isEmpty())
        return {};
    // A role code missing from the table is shown raw with underscores turned into spaces, e.g.
    // "lab_tech" becomes "lab tech". Only the local copy is changed.
    QString first = roles.first();
    return first.replace(u'_', u' ');
}

// Overview, with its two entries, is always first and Account always last, so frame() can fall
// back to the first entry of the first group.
QList<detail::Group> ShellState::_groups() const
{
    QList<detail::Group> groups;
    groups.append(
        {u"Overview"_s,
         {item(u"home"_s, u"Dashboard"_s, u"dashboard"_s),
          item(u"notifications"_s, u"Alerts"_s, u"notifications"_s, false, m_session.unread())}});

    if (_can(u"admin.dashboard"_s) || _can(u"admin.institutions.review"_s) ||
        _can(u"admin.users.view"_s)) {
        detail::Group admin{u"KORVID admin"_s, {}};
        if (_can(u"admin.institutions.review"_s))
            admin.items.append(
                item(u"admin.institutions"_s, u"Schools and organisations"_s, u"apartment"_s));
        if (_can(u"admin.professionals.review"_s))
            admin.items.append(
                item(u"admin.professionals"_s, u"Educators"_s, u"workspace_premium"_s));
        if (_can(u"admin.users.view"_s))
            admin.items.append(item(u"admin.users"_s, u"Accounts"_s, u"people"_s));
        if (_can(u"admin.audit.view"_s))
            admin.items.append(item(u"admin.audit"_s, u"Activity log"_s, u"history"_s));
        groups.append(admin);
    }

    const QString homeKind = _homeKind();
    detail::Group schools{u"Schools"_s, {}};
    for (const Record &school : _consoleSchools()) {
        const QString key = "school:"_L1 + s(school, "slug"_L1);
        // The school that is already the Dashboard's page is not listed a second time under
        // Schools.
        if (key == homeKind)
            continue;
        schools.items.append(item(key, shownName(s(school, "name"_L1)), u"apartment"_s));
    }
    if (!schools.items.isEmpty())
        groups.append(schools);

    // My teaching is listed only when it is not already what Dashboard opens.
    if (isTeacher() && homeKind != "teaching"_L1)
        groups.append({u"Teaching"_s, {item(u"teaching"_s, u"My teaching"_s, u"co_present"_s)}});

    if (!m_session.schools().isEmpty()) {
        detail::Group learning{u"Learning"_s, {}};
        // Learning appears for any school membership, but assignments, tests and live classes only
        // with a learning school; the calendar is always in the group.
        if (!m_session.learningSchools().isEmpty()) {
            learning.items.append(item(u"assignments"_s, u"Assignments"_s, u"assignment"_s, true));
            learning.items.append(item(u"exams"_s, u"Tests and exams"_s, u"quiz"_s, true));
            learning.items.append(item(u"live"_s, u"Live classes"_s, u"videocam"_s, true));
        }
        learning.items.append(item(u"calendar"_s, u"Calendar"_s, u"calendar_month"_s, true));
        groups.append(learning);
    }

    if (m_session.isParent())
        groups.append({u"Family"_s, {item(u"children"_s, u"Children"_s, u"family_restroom"_s)}});

    groups.append(
        {u"Account"_s, {item(u"account"_s, u"Account and devices"_s, u"manage_accounts"_s)}});
    return groups;
}

RootPage ShellState::_root(const QString &key, const std::optional<QString> &slug) const
{
    const QString schoolSlug = slug.value_or(QString());
    if (key == "home"_L1) {
        const QString kind = _homeKind();
        if (kind == "admin"_L1)
            return {u"admin.overview"_s, {}};
        // mid(7) drops the seven characters of "school:", so "school:north" gives the slug
        // "north".
        if (kind.startsWith("school:"_L1))
            return {u"school"_s, kind.mid(7)};
        if (kind == "teaching"_L1)
            return {u"teaching"_s, {}};
        return {u"home"_s, {}};
    }
    if (key.startsWith("school:"_L1))
        return {u"school"_s, key.mid(7)};
    static const QStringList plain{u"teaching"_s,
                                   u"admin.institutions"_s,
                                   u"admin.professionals"_s,
                                   u"admin.users"_s,
                                   u"admin.audit"_s,
                                   u"notifications"_s,
                                   u"children"_s,
                                   u"account"_s};
    if (plain.contains(key))
        return {key, {}};
    static const QStringList scoped{u"assignments"_s, u"exams"_s, u"live"_s, u"calendar"_s};
    if (scoped.contains(key))
        return {key, schoolSlug};
    // An unknown key opens the plain home page, not the kind _homeKind would pick.
    return {u"home"_s, {}};
}

// Not const: when the stored key is no longer offered, the first entry replaces it here.
ShellFrame ShellState::frame()
{
    ShellFrame out;
    out.groups = _groups();
    std::optional<detail::Item> current;
    for (const detail::Group &group : std::as_const(out.groups)) {
        for (const detail::Item &entry : group.items) {
            // The first entry with a matching key becomes current; later duplicates are ignored.
            if (!current && entry.key == m_pageKey)
                current = entry;
        }
    }
    if (!current) {
        // Not offered (any more): the first entry, silently.
        current = out.groups.first().items.first();
        m_pageKey = current->key;
    }
    out.current = *current;
    if (out.current.schoolScoped)
        out.slug = slug();
    // The stack key is the entry, the slug and the refresh count, e.g. "exams:north:2", or
    // "account::0" for an entry with no school. The Shell replaces the page stack only when this
    // string changes.
    out.stackKey = out.current.key + ':'_L1 + out.slug.value_or(QString()) + ':'_L1 +
                   QString::number(m_refreshCount);
    // An entry bound to a school with no school to show gets the "not in a school class" panel
    // instead of a page.
    out.notInSchool = out.current.schoolScoped && !out.slug;
    if (out.current.schoolScoped) {
        const QList<Record> schools = _schoolsFor();
        // The picker shows only when there is a choice to make, that is, two or more schools.
        if (schools.size() > 1)
            out.pickerSchools = schools;
    }
    return out;
}

} // namespace korvid
