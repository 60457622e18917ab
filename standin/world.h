#pragma once
// The stand-in service's whole state: accounts, schools, learning records, family, staff and
// administration data. One World lives for the process; the server guards it with one mutex, so
// nothing in here locks.
#include "common.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <random>

namespace korvid::standin {

// One institution the account belongs to, with the roles held there.
struct Membership {
    QString slug;
    QStringList roles; // "inst_student", "teacher", "inst_owner", "inst_admin", "inst_bursar"
    QString className; // for students: the class they learn in
};

struct User {
    int id = 0;
    QString name;
    QString email; // empty for child profiles
    QString password;
    QString accountType; // learner, guardian, professional, institution_staff, platform_staff,
                         // managed_child
    QStringList roles;
    QStringList platformPermissions;
    QStringList personalPermissions;
    QList<Membership> memberships;
    bool mfa = false;
    bool emailVerified = true;
    QString status = QStringLiteral("active");
    QString suspendedReason;
    qint64 createdAt = 0;
    std::optional<qint64> lastLoginAt;
    QString educationLevel;
    // Guardians: their children (user ids) and how they relate.
    QList<int> children;
    // Children: the guardian, the profile PIN, and whether they sign in themselves.
    int guardianId = 0;
    QString pin;
    bool ownLogin = true;
    QString relationship;
    QString level;
    QString classYear;
};

// Registration statuses (institutions and professionals) that still wait for a decision.
bool awaitingDecision(const QString &status);

struct Institution {
    int id = 0;
    QString slug;
    QString name;
    QString type = QStringLiteral("school"); // school, cbt_organisation
    QString status = QStringLiteral("approved");
    QString category;
    QString address;
    QString lga;
    QString state;
    QString contactEmail;
    QString contactPhone;
    QString registrationNumber;
    QString representative;
    QString position;
    int createdBy = 0;
    qint64 createdAt = 0;
    struct Decision {
        QString by;
        qint64 at = 0;
        QString reason;
    };
    std::optional<Decision> decision;
    QList<int> documents; // stored file ids
    QString session;
    QString term;
    int extraStudents = 0;
    int extraTeachers = 0;
};

struct Professional {
    int id = 0;
    int userId = 0;
    QString name;
    QString email;
    QString headline;
    QString expertise;
    QString bio;
    QString phone;
    qint64 joinedAt = 0;
    qint64 createdAt = 0;
    QString status = QStringLiteral("pending");
    std::optional<Institution::Decision> decision;
    QList<int> documents;
};

// A file the service hands out by its "url".
struct StoredFile {
    int id = 0;
    QString name;
    QString type; // document kind for registration documents, e.g. "cac_certificate"
    QString contentType;
    QByteArray bytes;
    qint64 uploadedAt = 0;
    QSet<int> readers;          // accounts that may fetch it
    QString schoolSlug;         // members of this school may fetch it too
    QString platformPermission; // platform staff holding this may fetch it too
};

struct SchoolClass {
    int id = 0;
    QString slug;
    QString name;
    int teacherId = 0;
    QString classTeacher;
    int extraStudents = 0; // classmates who are not demo accounts
};

struct Submission {
    qint64 submittedAt = 0;
    bool late = false;
    int revision = 1;
    bool marked = false;
    QString body;
    QList<int> files;
    std::optional<QString> score;
    QString feedback;
};

struct Assignment {
    int id = 0;
    QString slug;
    int classId = 0;
    QString subject;
    QString title;
    QString instructions;
    std::optional<qint64> dueAt;
    std::optional<int> maxScore;
    bool allowLate = false;
    bool closed = false;
    QString submissionType; // "text", "file", "both"
    QList<int> files;
    int teacherId = 0;
    std::map<int, Submission> submissions; // by learner id
    int baseHandedIn = 0;                  // hand-ins of classmates who are not demo accounts
    int baseMarked = 0;
};

struct Question {
    int id = 0;
    QString type; // single, true_false, multiple, short_text, essay
    QString prompt;
    int marks = 1;
    QList<std::pair<int, QString>> options;
    QSet<int> correct;
    QStringList accepted;
    QString explanation;
};

// How long after its deadline an attempt still takes the automatic hand-in that the program
// sends as its clock runs out: that request is often still on its way when the time is up.
constexpr qint64 kHandInGraceSecs = 5;

struct Attempt {
    int id = 0;
    int examId = 0;
    int userId = 0;
    qint64 startedAt = 0;
    qint64 deadline = 0;
    QMap<int, QJsonValue> answers;
    bool submitted = false;
    bool autoSubmitted = false;
    qint64 submittedAt = 0;
    bool essayMarked = false; // a teacher has marked the written answers
    QMap<int, double> essayMarks;
    QMap<int, QString> feedback;
};

struct Exam {
    int id = 0;
    QString slug;
    int classId = 0;
    QString title;
    QString kind; // "exam" or "test"
    QString subject;
    int durationMinutes = 30;
    qint64 opensAt = 0;
    qint64 closesAt = 0;
    int maxAttempts = 1;
    std::optional<int> passMark;
    bool freeNavigation = true;
    bool answersAvailable = true;
    QString instructions;
    QList<Question> questions;
};

struct Absence {
    int id = 0;
    int userId = 0;
    QString slug;
    QString classTitle;
    qint64 missedAt = 0;
    std::optional<qint64> replyBy;
    QString reason;
    QString note;
};

struct LiveClass {
    int id = 0;
    QString slug;
    int classId = 0;
    QString title;
    qint64 startsAt = 0;
    int durationMinutes = 45;
    int hostId = 0;
    bool cancelled = false;
};

struct Notification {
    int id = 0;
    int userId = 0;
    QString title;
    QString body;
    qint64 createdAt = 0;
    bool read = false;
    QString link;
};

struct SignIn {
    int id = 0;
    int userId = 0;
    QString platform;
    QString deviceName;
    QString appVersion;
    qint64 signedInAt = 0;
    qint64 lastUsedAt = 0;
};

struct Token {
    QString value;
    int userId = 0;
    int signInId = 0;
    bool mfaPending = false;
    // Set on a child profile's token: the guardian who opened it.
    int openedBy = 0;
};

struct AuditEntry {
    int id = 0;
    QString label;
    int actorId = 0; // 0 for the system
    QString actor;
    QString targetType;
    int targetId = 0;
    QString slug; // the institution the action belongs to, when there is one
    qint64 createdAt = 0;
};

struct Invoice {
    int id = 0;
    int childId = 0;
    QString slug;
    QString number;
    QString term;
    qint64 issuedOn = 0;
    qint64 dueOn = 0;
    QList<std::pair<QString, qint64>> lines;
    struct Payment {
        QString receipt;
        qint64 paidOn = 0;
        QString method;
        qint64 amount = 0;
        bool reversed = false;
    };
    QList<Payment> payments;
};

struct SchoolEvent {
    QString slug;
    qint64 at = 0;
    std::optional<qint64> endsAt; // last day of a multi-day event
    QString cat;
    QString title;
    QString label;
    QString time;
    QString endTime;
    QString desc;
};

struct AiDraft {
    int id = 0;
    int teacherId = 0;
    QString title;
    QString kind;
    qint64 createdAt = 0;
    bool reviewed = false;
};

class World {
public:
    explicit World(quint32 seed);

    qint64 startedAt = 0;
    quint32 seed = 0;
    std::mt19937 rng;
    QString origin; // http://127.0.0.1:PORT, set by the server once it listens
    // When above 0, no test attempt lasts longer than this many seconds (--exam-seconds).
    qint64 attemptSecondsCap = 0;
    // Answers carry the stress form of their texts and amounts (see stress.h).
    bool stress = false;

    std::map<int, User> users;
    std::map<int, Institution> institutions;
    std::map<int, Professional> professionals;
    std::map<int, StoredFile> files;
    std::map<int, SchoolClass> classes;
    std::map<int, Assignment> assignments;
    std::map<int, Exam> exams;
    std::map<int, Attempt> attempts;
    std::map<int, Absence> absences;
    std::map<int, LiveClass> live;
    std::map<int, Notification> notifications;
    std::map<int, SignIn> signIns;
    std::map<QString, Token> tokens;
    QList<AuditEntry> audit; // oldest first
    std::map<int, Invoice> invoices;
    QList<SchoolEvent> events;
    QList<AiDraft> drafts;
    QMap<QString, QString> absenceReasons; // key -> label, in display order
    QStringList absenceReasonOrder;

    int nextId(); // one counter for every kind of record

    // Lookups (nullptr when absent).
    User *user(int id);
    User *userByEmail(const QString &email);
    Institution *institution(const QString &slug);
    Institution *institutionById(int id);
    SchoolClass *schoolClass(int id);
    // The id of the class `name` of school `slug`; 0 when there is none.
    int classIdOf(const QString &slug, const QString &name) const;
    const Membership *membership(const User &u, const QString &slug) const;

    // Permissions of one membership, and whether the account holds a permission somewhere.
    QStringList permissionsOf(const Membership &m) const;
    bool instCan(const User &u, const QString &slug, const QString &permission) const;
    bool canPlatform(const User &u, const QString &permission) const;
    bool isGuardianOf(const User &guardian, int childId) const;
    bool isTeacher(const User &u) const;
    // Classes a learner is in (demo learners belong to exactly one class per school).
    QList<int> classesOf(const User &u) const;
    QList<int> studentsOf(int classId) const;
    int classSize(int classId) const;

    // Records in the forms the client reads.
    QJsonObject userRecord(const User &u, const Token *token) const;
    QJsonObject liveRecord(const LiveClass &l, const User &viewer) const;
    QString liveStatus(const LiveClass &l) const;
    QJsonObject fileRecord(int fileId) const;
    QJsonObject auditRecord(const AuditEntry &e) const;
    QJsonObject notificationRecord(const Notification &n) const;
    int unreadCount(int userId) const;

    // Assignment state of one learner: state word and label.
    std::pair<QString, QString> assignmentState(const Assignment &a, int learnerId) const;
    bool assignmentOpen(const Assignment &a) const;

    // Exams: ends attempts whose time and hand-in grace have run out, and reads results.
    void settleAttempts();
    Attempt *runningAttempt(int examId, int userId);
    QList<const Attempt *> attemptsOf(int examId, int userId) const;
    double attemptScore(const Attempt &at, const Exam &e, bool *waiting = nullptr) const;
    int examMaxScore(const Exam &e) const;

    // Writes an audit entry (now) and returns it.
    AuditEntry &record(const QString &label, const User *actor, const QString &targetType,
                       int targetId, const QString &slug = {});
    void notify(int userId, const QString &title, const QString &body, const QString &link);

    // Creates a stored file and returns its id.
    int storeFile(const QString &name, const QString &contentType, const QByteArray &bytes,
                  qint64 uploadedAt);
    static QByteArray makePdf(const QString &title, const QStringList &lines);

    // Sign-in bookkeeping.
    Token &issueToken(int userId, const QString &platform, const QString &device,
                      const QString &appVersion, bool mfaPending);
    void revokeUser(int userId);

private:
    int _nextId = 100;
    void _seed();
    void _seedPeople();
    void _seedSchools();
    void _seedLearning();
    void _seedExams();
    void _seedFamily();
    void _seedAdmin();
    void _seedNotifications();
};

} // namespace korvid::standin
