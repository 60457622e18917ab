// The demo data: every record is placed relative to the moment the service starts, so the demo
// always looks current. Random choices (names, figures) come from the seeded generator only.
#include "world.h"

namespace korvid::standin {

namespace {

// Every seeded account that has a password gets this same value, including the registration owners
// and applicants built later; only the managed child has it cleared.
const QString kPassword = QStringLiteral("korvid-demo-2026");

// Pool of first names that pick draws from for the crowd accounts, the registration owners and the
// educator applicants; it is combined with kLastNames to make both the display name and the
// email's local part.
const QStringList kFirstNames{
    QStringLiteral("Ifeoma"),    QStringLiteral("Chinedu"),  QStringLiteral("Aisha"),
    QStringLiteral("Emeka"),     QStringLiteral("Folake"),   QStringLiteral("Ibrahim"),
    QStringLiteral("Kemi"),      QStringLiteral("Musa"),     QStringLiteral("Nkechi"),
    QStringLiteral("Oluwaseun"), QStringLiteral("Halima"),   QStringLiteral("Obinna"),
    QStringLiteral("Yetunde"),   QStringLiteral("Suleiman"), QStringLiteral("Chiamaka"),
    QStringLiteral("Dapo"),      QStringLiteral("Zainab"),   QStringLiteral("Uche"),
    QStringLiteral("Bisi"),      QStringLiteral("Tobi"),     QStringLiteral("Amina"),
    QStringLiteral("Kelechi"),   QStringLiteral("Sade"),     QStringLiteral("Yusuf")};
// Pool of last names. Besides names, _seedSchools also uses the picked last name as the street
// name in generated addresses.
const QStringList kLastNames{
    QStringLiteral("Adeleke"),   QStringLiteral("Okonkwo"),  QStringLiteral("Bello"),
    QStringLiteral("Eze"),       QStringLiteral("Abubakar"), QStringLiteral("Ogunleye"),
    QStringLiteral("Nwachukwu"), QStringLiteral("Danjuma"),  QStringLiteral("Oyelaran"),
    QStringLiteral("Ibekwe"),    QStringLiteral("Lawal"),    QStringLiteral("Onyeka"),
    QStringLiteral("Fashola"),   QStringLiteral("Garba"),    QStringLiteral("Uzor"),
    QStringLiteral("Akande")};

// Draws one entry using the next number from rng. The list must not be empty, since its size is
// the divisor. Each call advances the generator, so adding or removing a call anywhere changes
// every later random choice in the seed.
QString pick(std::mt19937 &rng, const QStringList &list)
{
    return list.at(static_cast<qsizetype>(rng() % static_cast<quint32>(list.size())));
}

// Returns a value in the closed range [low, high]. For example, between(rng, 1, 72) computes 1 +
// rng() % 72 and so yields 1 to 72 inclusive.
int between(std::mt19937 &rng, int low, int high)
{
    return low + static_cast<int>(rng() % static_cast<quint32>(high - low + 1));
}

} // namespace

// Builds the whole demo world. The order of the _seed* calls matters because later steps look up
// records that earlier steps created.
void World::_seed()
{
    // Display order of the absence reasons. The keys here must match the keys of absenceReasons,
    // which maps each key to its human label.
    absenceReasonOrder = {QStringLiteral("sick"),      QStringLiteral("medical"),
                          QStringLiteral("family"),    QStringLiteral("transport"),
                          QStringLiteral("religious"), QStringLiteral("other")};
    absenceReasons = {{QStringLiteral("sick"), QStringLiteral("Ill or unwell")},
                      {QStringLiteral("medical"), QStringLiteral("Medical or dental appointment")},
                      {QStringLiteral("family"), QStringLiteral("Family emergency")},
                      {QStringLiteral("transport"), QStringLiteral("Transport problem")},
                      {QStringLiteral("religious"), QStringLiteral("Religious observance")},
                      {QStringLiteral("other"), QStringLiteral("Other")}};
    // Must run first. _seedSchools, _seedFamily, _seedAdmin and _seedNotifications all find these
    // users by email or by name.
    _seedPeople();
    // Creates the institutions and professionals that _seedAdmin walks through when it writes the
    // registration and decision history.
    _seedSchools();
    _seedLearning();
    _seedExams();
    _seedFamily();
    _seedAdmin();
    _seedNotifications();
}

// Creates the named demo accounts, links the guardian to her two children, and then adds a crowd
// of random accounts.
void World::_seedPeople()
{
    const qint64 t0 = startedAt;
    // Builds a User with a fresh id and the shared password, stores it in users, and returns a
    // reference to the stored element, so the caller's later edits land in the map rather than in
    // a copy.
    auto add = [this, t0](const QString &name, const QString &email, const QString &type,
                          const QStringList &roles, qint64 ageDays) -> User & {
        User u;
        u.id = nextId();
        u.name = name;
        u.email = email;
        u.password = kPassword;
        u.accountType = type;
        u.roles = roles;
        // ageDays counts back from service start. For example, 410 means the account appears to
        // have been created 410 days before the service started.
        u.createdAt = t0 - ageDays * kDay;
        // Every account starts with a last sign-in 1 to 72 hours before start. Callers that want
        // "never signed in" reset this afterwards.
        u.lastLoginAt = t0 - between(rng, 1, 72) * kHour;
        users[u.id] = u;
        return users[u.id];
    };
    const QString learner = QStringLiteral("learner");
    User &ada = add(QStringLiteral("Ada Okafor"), QStringLiteral("ada@demo.korvid.test"), learner,
                    {learner, QStringLiteral("inst_student")}, 410);
    // Each membership holds an institution slug, the roles held there and a class name. The class
    // names match the classes created by cls at the end of _seedSchools, such as the JSS 3 Gold
    // class.
    ada.memberships = {{QStringLiteral("greenfield"),
                        {QStringLiteral("inst_student")},
                        QStringLiteral("JSS 3 Gold")},
                       {QStringLiteral("crestview"),
                        {QStringLiteral("inst_student")},
                        QStringLiteral("Saturday Maths Club")}};
    ada.educationLevel = QStringLiteral("jss");
    ada.level = QStringLiteral("Junior secondary");
    ada.classYear = QStringLiteral("JSS 3");
    ada.relationship = QStringLiteral("Daughter");

    User &bayo = add(QStringLiteral("Bayo Adeyemi"), QStringLiteral("bayo@demo.korvid.test"),
                     learner, {learner, QStringLiteral("inst_student")}, 380);
    // Two-step sign-in is on. _seedNotifications gives this account a matching "Two-step sign-in
    // is on" notice.
    bayo.mfa = true;
    bayo.memberships = {{QStringLiteral("greenfield"),
                         {QStringLiteral("inst_student")},
                         QStringLiteral("JSS 3 Gold")}};

    User &chidi = add(QStringLiteral("Chidi Nwosu"), QStringLiteral("chidi@demo.korvid.test"),
                      learner, {learner}, 2);
    // This account was created 2 days ago and its last-login time is cleared, so it shows as never
    // signed in. It has no memberships.
    chidi.lastLoginAt.reset();
    chidi.educationLevel = QStringLiteral("sss");

    User &ngozi = add(QStringLiteral("Ngozi Okafor"), QStringLiteral("ngozi@demo.korvid.test"),
                      QStringLiteral("guardian"), {QStringLiteral("guardian")}, 420);
    ngozi.personalPermissions = {QStringLiteral("guardian.children")};

    // The managed child has no email, so other seed steps cannot use userByEmail for it. They find
    // it by scanning for its name instead.
    User &tomi = add(QStringLiteral("Tomi Okafor"), QString(), QStringLiteral("managed_child"),
                     {learner, QStringLiteral("inst_student")}, 300);
    // The shared password set by add is removed; the child signs in with the pin instead and has
    // ownLogin turned off.
    tomi.password.clear();
    tomi.pin = QStringLiteral("2468");
    tomi.ownLogin = false;
    tomi.relationship = QStringLiteral("Son");
    tomi.level = QStringLiteral("Primary");
    tomi.classYear = QStringLiteral("Primary 4");
    tomi.emailVerified = false;
    tomi.memberships = {{QStringLiteral("greenfield"),
                         {QStringLiteral("inst_student")},
                         QStringLiteral("Primary 4 Emerald")}};
    // The ids are copied out and the links are written through users[id], so the guardian's
    // children list and each child's guardianId point both ways.
    const int tomiId = tomi.id;
    const int adaId = ada.id;
    const int ngoziId = ngozi.id;
    users[ngoziId].children = {adaId, tomiId};
    users[adaId].guardianId = ngoziId;
    users[tomiId].guardianId = ngoziId;

    User &femi = add(QStringLiteral("Femi Balogun"), QStringLiteral("femi@demo.korvid.test"),
                     QStringLiteral("institution_staff"), {QStringLiteral("teacher")}, 600);
    // An empty third field means the teacher is a member of the institution without belonging to
    // any class.
    femi.memberships = {{QStringLiteral("greenfield"), {QStringLiteral("teacher")}, {}},
                        {QStringLiteral("crestview"), {QStringLiteral("teacher")}, {}}};

    User &grace = add(QStringLiteral("Grace Eze"), QStringLiteral("grace@demo.korvid.test"),
                      QStringLiteral("institution_staff"),
                      {QStringLiteral("inst_owner"), QStringLiteral("teacher")}, 720);
    grace.memberships = {{QStringLiteral("greenfield"),
                          {QStringLiteral("inst_owner"), QStringLiteral("teacher")},
                          {}}};
    grace.mfa = false;

    User &kunle = add(QStringLiteral("Kunle Bello"), QStringLiteral("kunle@demo.korvid.test"),
                      QStringLiteral("institution_staff"), {QStringLiteral("inst_owner")}, 3);
    kunle.memberships = {{QStringLiteral("sunrise"), {QStringLiteral("inst_owner")}, {}}};

    User &amaka = add(QStringLiteral("Amaka Obi"), QStringLiteral("admin@demo.korvid.test"),
                      QStringLiteral("platform_staff"), {QStringLiteral("super_admin")}, 900);
    // These permission strings are the ones _seedSchools attaches to registration and educator
    // files as their platformPermission. The support account below gets only the user-viewing one.
    amaka.platformPermissions = {QStringLiteral("admin.dashboard"),
                                 QStringLiteral("admin.institutions.review"),
                                 QStringLiteral("admin.professionals.review"),
                                 QStringLiteral("admin.users.view"),
                                 QStringLiteral("admin.users.suspend"),
                                 QStringLiteral("admin.audit.view")};
    amaka.mfa = false;

    User &tunde = add(QStringLiteral("Tunde Lawal"), QStringLiteral("support@demo.korvid.test"),
                      QStringLiteral("platform_staff"), {QStringLiteral("support_admin")}, 500);
    tunde.platformPermissions = {QStringLiteral("admin.users.view")};

    // Other teachers of the demo schools.
    User &funke = add(QStringLiteral("Funke Adebayo"), QStringLiteral("funke.adebayo@example.com"),
                      QStringLiteral("institution_staff"), {QStringLiteral("teacher")}, 650);
    // The teachers in this block are looked up later by email when cls assigns class teachers and
    // when _seedSchools sets an institution's representative.
    funke.memberships = {{QStringLiteral("greenfield"), {QStringLiteral("teacher")}, {}}};
    User &segun =
        add(QStringLiteral("Segun Olatunji"), QStringLiteral("segun.olatunji@example.com"),
            QStringLiteral("institution_staff"), {QStringLiteral("teacher")}, 640);
    segun.memberships = {{QStringLiteral("greenfield"), {QStringLiteral("teacher")}, {}}};
    User &halima = add(QStringLiteral("Halima Garba"), QStringLiteral("halima.garba@example.com"),
                       QStringLiteral("institution_staff"),
                       {QStringLiteral("inst_owner"), QStringLiteral("teacher")}, 800);
    halima.memberships = {{QStringLiteral("crestview"),
                           {QStringLiteral("inst_owner"), QStringLiteral("teacher")},
                           {}}};
    User &dapo = add(QStringLiteral("Dapo Ogunleye"), QStringLiteral("dapo.ogunleye@example.com"),
                     QStringLiteral("institution_staff"), {QStringLiteral("inst_bursar")}, 500);
    dapo.memberships = {{QStringLiteral("greenfield"), {QStringLiteral("inst_bursar")}, {}}};
    // A second platform staff account that can open the review queues but cannot view or suspend
    // users.
    User &verifier =
        add(QStringLiteral("Zainab Abubakar"), QStringLiteral("zainab.abubakar@korvid.example"),
            QStringLiteral("platform_staff"), {QStringLiteral("verification_officer")}, 700);
    verifier.platformPermissions = {QStringLiteral("admin.dashboard"),
                                    QStringLiteral("admin.institutions.review"),
                                    QStringLiteral("admin.professionals.review")};

    // A crowd of ordinary accounts, so the account list pages and searches.
    const QStringList types{learner,
                            learner,
                            learner,
                            QStringLiteral("guardian"),
                            QStringLiteral("guardian"),
                            QStringLiteral("institution_staff"),
                            QStringLiteral("professional"),
                            QStringLiteral("managed_child")};
    // Holds the first+last pairs already used. A repeated pair skips that iteration entirely, so
    // the crowd has at most 64 accounts and usually fewer.
    QSet<QString> used;
    for (int i = 0; i < 64; ++i) {
        QString first = pick(rng, kFirstNames);
        QString last = pick(rng, kLastNames);
        const QString key = first + last;
        if (used.contains(key)) {
            continue;
        }
        used.insert(key);
        // The type is drawn after the two names, and the draws that follow come from the same
        // generator in a fixed order, so the same seed always produces the same crowd.
        const QString type = pick(rng, types);
        QStringList roles;
        // Staff accounts get the teacher role, managed children get the learner role, and every
        // other type uses its own type name as its single role.
        if (type == QLatin1String("institution_staff")) {
            roles = {QStringLiteral("teacher")};
        } else if (type == QLatin1String("managed_child")) {
            roles = {learner};
        } else {
            roles = {type};
        }
        // Managed children get an empty email. _seedAdmin leaves accounts without an email out of
        // its random everyday activity.
        const QString email = type == QLatin1String("managed_child")
                                  ? QString()
                                  : first.toLower() + QLatin1Char('.') + last.toLower() +
                                        QStringLiteral("@example.com");
        // Account age is drawn from 5 to 700 days. Last sign-in is still 1 to 72 hours ago until
        // the checks below possibly clear it.
        User &u = add(first + QLatin1Char(' ') + last, email, type, roles, between(rng, 5, 700));
        if (type == QLatin1String("guardian")) {
            u.personalPermissions = {QStringLiteral("guardian.children")};
        }
        // About one in five crowd accounts have their last sign-in cleared, and about one in four
        // have two-step sign-in on.
        if (rng() % 5 == 0) {
            u.lastLoginAt.reset();
        }
        u.mfa = rng() % 4 == 0;
        // Only iterations 5, 22, 39 and 56 suspend an account, and only when that iteration was
        // not skipped as a duplicate. _seedAdmin writes one audit entry for each suspended
        // account.
        if (i % 17 == 5) {
            u.status = QStringLiteral("suspended");
            u.suspendedReason = QStringLiteral("Repeated abusive messages to teachers.");
        }
    }
}

// Creates the three named institutions with their documents, a list of other registrations with
// generated owners, the independent educator applications, and the classes of the demo schools.
void World::_seedSchools()
{
    const qint64 t0 = startedAt;
    // Unlike the user helper, this one takes its creation time from the caller, because each
    // institution's age is set individually.
    auto add = [this](const QString &slug, const QString &name, const QString &type,
                      const QString &status, qint64 created) -> Institution & {
        Institution i;
        i.id = nextId();
        i.slug = slug;
        i.name = name;
        i.type = type;
        i.status = status;
        i.createdAt = created;
        institutions[i.id] = i;
        return institutions[i.id];
    };
    // Stores a generated PDF for the institution and attaches it. The PDF text uses the name,
    // address, state and registration number, and the file is readable by the account in
    // createdBy, so all of those must be set before doc is called.
    auto doc = [this](Institution &inst, const QString &file, const QString &type,
                      const QString &title) {
        // The file is timestamped 600 after registration. _seedAdmin's "Uploaded a registration
        // document" entry uses the same createdAt + 600 offset.
        const int id = storeFile(
            file, QStringLiteral("application/pdf"),
            makePdf(title, {inst.name, inst.address + QStringLiteral(", ") + inst.state,
                            QStringLiteral("Registration number: ") +
                                (inst.registrationNumber.isEmpty() ? QStringLiteral("(not given)")
                                                                   : inst.registrationNumber)}),
            inst.createdAt + 600);
        files[id].type = type;
        files[id].readers.insert(inst.createdBy);
        // Staff who hold this permission can reach the file even though they are not in its
        // readers set.
        files[id].platformPermission = QStringLiteral("admin.institutions.review");
        inst.documents.append(id);
    };
    // These lookups depend on _seedPeople having created the accounts with exactly these emails.
    User *grace = userByEmail(QStringLiteral("grace@demo.korvid.test"));
    User *halima = userByEmail(QStringLiteral("halima.garba@example.com"));
    User *kunle = userByEmail(QStringLiteral("kunle@demo.korvid.test"));
    User *amaka = userByEmail(QStringLiteral("admin@demo.korvid.test"));

    // The main demo school. It was registered 700 days ago and approved 2 days later, by the
    // account found by the admin email.
    Institution &gf = add(QStringLiteral("greenfield"), QStringLiteral("Greenfield Academy"),
                          QStringLiteral("school"), QStringLiteral("approved"), t0 - 700 * kDay);
    gf.category = QStringLiteral("secondary");
    gf.address = QStringLiteral("14 Allen Avenue");
    gf.lga = QStringLiteral("Ikeja");
    gf.state = QStringLiteral("Lagos");
    gf.contactEmail = QStringLiteral("office@greenfield-academy.example");
    gf.contactPhone = QStringLiteral("+234 803 555 0142");
    gf.registrationNumber = QStringLiteral("RC 1482203");
    gf.representative = grace->name;
    gf.position = QStringLiteral("Proprietor");
    gf.createdBy = grace->id;
    gf.decision = Institution::Decision{amaka->name, t0 - 698 * kDay, QString()};
    gf.session = QStringLiteral("2025/2026");
    gf.term = QStringLiteral("First term");
    gf.extraStudents = 388;
    gf.extraTeachers = 24;
    doc(gf, QStringLiteral("Greenfield CAC certificate.pdf"), QStringLiteral("cac_certificate"),
        QStringLiteral("Certificate of Incorporation"));

    Institution &cv = add(QStringLiteral("crestview"), QStringLiteral("Crestview College"),
                          QStringLiteral("school"), QStringLiteral("approved"), t0 - 820 * kDay);
    cv.category = QStringLiteral("secondary");
    cv.address = QStringLiteral("3 Admiralty Way");
    cv.lga = QStringLiteral("Eti-Osa");
    cv.state = QStringLiteral("Lagos");
    cv.contactEmail = QStringLiteral("hello@crestview.example");
    cv.contactPhone = QStringLiteral("+234 809 555 0311");
    cv.representative = halima->name;
    cv.position = QStringLiteral("Principal");
    cv.createdBy = halima->id;
    cv.decision = Institution::Decision{amaka->name, t0 - 815 * kDay, QString()};
    cv.session = QStringLiteral("2025/2026");
    cv.term = QStringLiteral("First term");
    cv.extraStudents = 540;
    cv.extraTeachers = 31;
    doc(cv, QStringLiteral("Crestview ministry approval.pdf"), QStringLiteral("ministry_approval"),
        QStringLiteral("Ministry of Education approval"));

    // Still pending, so it has no decision, and _seedAdmin writes only its registration and upload
    // entries. It has two documents instead of one.
    Institution &sr = add(QStringLiteral("sunrise"), QStringLiteral("Sunrise Montessori School"),
                          QStringLiteral("school"), QStringLiteral("pending"), t0 - 2 * kDay);
    sr.category = QStringLiteral("nursery_primary");
    sr.address = QStringLiteral("27 Aminu Kano Crescent, Wuse 2");
    sr.lga = QStringLiteral("Abuja Municipal");
    sr.state = QStringLiteral("FCT");
    sr.contactEmail = QStringLiteral("admin@sunrise-montessori.example");
    sr.contactPhone = QStringLiteral("+234 802 555 0199");
    sr.registrationNumber = QStringLiteral("FCT/EDU/2291");
    sr.representative = kunle->name;
    sr.position = QStringLiteral("Proprietor");
    sr.createdBy = kunle->id;
    sr.session = QStringLiteral("2025/2026");
    sr.term = QStringLiteral("First term");
    doc(sr, QStringLiteral("Sunrise CAC certificate.pdf"), QStringLiteral("cac_certificate"),
        QStringLiteral("Certificate of Incorporation"));
    doc(sr, QStringLiteral("FCT education approval.pdf"), QStringLiteral("ministry_approval"),
        QStringLiteral("FCT Education Secretariat approval"));

    // More registrations for the review lists.
    struct Reg {
        const char *name;
        const char *type;
        const char *status;
        const char *state;
        const char *lga;
        int ageDays;
    };
    const Reg regs[] = {
        {"Royal Crown Schools", "school", "pending", "Oyo", "Ibadan North", 5},
        {"Excel CBT Centre", "cbt_organisation", "pending", "Kano", "Nassarawa", 4},
        {"Bright Stars Nursery and Primary", "school", "pending", "Rivers", "Obio-Akpor", 8},
        {"Scholars Hub Exam Centre", "cbt_organisation", "info_requested", "Enugu", "Enugu North",
         12},
        {"Covenant Heights College", "school", "info_requested", "Ogun", "Abeokuta South", 15},
        {"Pinnacle International School", "school", "approved", "Lagos", "Surulere", 120},
        {"Unity Model College", "school", "approved", "Kaduna", "Kaduna North", 210},
        {"TestPrep Nigeria", "cbt_organisation", "approved", "FCT", "Abuja Municipal", 160},
        {"Little Angels Academy", "school", "approved", "Delta", "Warri South", 95},
        {"Quickpass Tutorials", "cbt_organisation", "rejected", "Lagos", "Alimosho", 40},
        {"Heritage Grammar School", "school", "rejected", "Osun", "Osogbo", 33},
        {"Golden Gate College", "school", "suspended", "Anambra", "Awka South", 300},
    };
    // Each row creates an owner account directly in users, bypassing _seedPeople's helper, and
    // then creates the institution that account owns.
    for (const Reg &r : regs) {
        const QString first = pick(rng, kFirstNames);
        const QString last = pick(rng, kLastNames);
        User owner;
        owner.id = nextId();
        owner.name = first + QLatin1Char(' ') + last;
        owner.email = first.toLower() + QLatin1Char('.') + last.toLower() +
                      QStringLiteral(".owner@example.com");
        owner.password = kPassword;
        owner.accountType = QStringLiteral("institution_staff");
        owner.roles = {QStringLiteral("inst_owner")};
        // The owner account is created one hour before the institution it registers.
        owner.createdAt = t0 - r.ageDays * kDay - kHour;
        owner.lastLoginAt = t0 - between(rng, 2, 200) * kHour;
        // The slug is the name in lower case with spaces turned into hyphens; for example, "Royal
        // Crown Schools" becomes royal-crown-schools. Other characters are kept as they are.
        QString slug = QString::fromLatin1(r.name).toLower();
        slug.replace(QLatin1Char(' '), QLatin1Char('-'));
        owner.memberships = {{slug, {QStringLiteral("inst_owner")}, {}}};
        users[owner.id] = owner;
        Institution &i = add(slug, QString::fromLatin1(r.name), QString::fromLatin1(r.type),
                             QString::fromLatin1(r.status), t0 - r.ageDays * kDay);
        // Only "school" and "cbt_organisation" occur in regs. Schools get the secondary category,
        // the Principal position and a registration number; the others get exam_centre, Director
        // and no number.
        i.category = i.type == QLatin1String("school") ? QStringLiteral("secondary")
                                                       : QStringLiteral("exam_centre");
        // The street name reuses the owner's last name, with a house number from 2 to 90.
        i.address = QStringLiteral("%1 %2 Road").arg(between(rng, 2, 90)).arg(last);
        i.lga = QString::fromLatin1(r.lga);
        i.state = QString::fromLatin1(r.state);
        i.contactEmail = QStringLiteral("info@") + slug + QStringLiteral(".example");
        i.contactPhone =
            QStringLiteral("+234 80%1 555 0%2").arg(between(rng, 2, 9)).arg(between(rng, 100, 999));
        if (i.type == QLatin1String("school")) {
            // Drawn from 100000 to 1999999, so the number has six or seven digits.
            i.registrationNumber = QStringLiteral("RC %1").arg(between(rng, 100000, 1999999));
        }
        i.representative = owner.name;
        i.position = i.type == QLatin1String("school") ? QStringLiteral("Principal")
                                                       : QStringLiteral("Director");
        i.createdBy = owner.id;
        i.extraStudents = between(rng, 80, 900);
        i.extraTeachers = between(rng, 6, 40);
        i.session = QStringLiteral("2025/2026");
        i.term = QStringLiteral("First term");
        // Each decision is dated relative to the row's age. For example, an info_requested row
        // aged 12 days is decided 10 days ago, a rejected row 3 days after it registered, and an
        // approved row 1 day after. Suspensions are fixed at 20 days ago, and pending rows get no
        // decision.
        if (i.status == QLatin1String("info_requested")) {
            i.decision = Institution::Decision{
                amaka->name, t0 - (r.ageDays - 2) * kDay,
                QStringLiteral("Please upload a clearer copy of your registration certificate; "
                               "the one you sent is cut off at the bottom.")};
        } else if (i.status == QLatin1String("rejected")) {
            i.decision = Institution::Decision{
                amaka->name, t0 - (r.ageDays - 3) * kDay,
                QStringLiteral("We could not confirm the registration number with the CAC.")};
        } else if (i.status == QLatin1String("suspended")) {
            i.decision = Institution::Decision{
                amaka->name, t0 - 20 * kDay,
                QStringLiteral("Several parents reported fees taken for classes that never ran.")};
        } else if (i.status == QLatin1String("approved")) {
            i.decision = Institution::Decision{amaka->name, t0 - (r.ageDays - 1) * kDay, {}};
        }
        // Schools file a certificate and exam centres file an authorisation letter. Both types use
        // the same generic document title.
        doc(i, i.name + QStringLiteral(" registration.pdf"),
            i.type == QLatin1String("school") ? QStringLiteral("cac_certificate")
                                              : QStringLiteral("authorisation_letter"),
            QStringLiteral("Registration document"));
    }

    // Independent educators waiting for (or past) review.
    struct Pro {
        const char *headline;
        const char *expertise;
        const char *status;
        int ageDays;
    };
    const Pro pros[] = {
        {"Mathematics teacher, 8 years in secondary schools", "Mathematics, Further Mathematics",
         "pending", 1},
        {"Physics tutor for WAEC and JAMB", "Physics, Basic Science", "pending", 3},
        {"English language and literature coach", "English, Literature in English", "pending", 6},
        {"Coding instructor for teenagers", "Python, Scratch, Web design", "pending", 9},
        {"Chemistry teacher and lab technician", "Chemistry", "info_requested", 14},
        {"French teacher, DELF examiner", "French", "approved", 60},
        {"Music teacher (piano and theory)", "Music", "approved", 75},
        {"Economics lecturer", "Economics, Commerce", "approved", 130},
        {"Self-taught crypto trader", "Trading", "rejected", 20},
    };
    // Each row creates a professional-type user plus a separate Professional record linked through
    // userId. Both take ids from the same nextId sequence.
    for (const Pro &p : pros) {
        const QString first = pick(rng, kFirstNames);
        const QString last = pick(rng, kLastNames);
        User u;
        u.id = nextId();
        u.name = first + QLatin1Char(' ') + last;
        u.email = first.toLower() + QLatin1Char('.') + last.toLower() +
                  QStringLiteral(".teaches@example.com");
        u.password = kPassword;
        u.accountType = QStringLiteral("professional");
        u.roles = {QStringLiteral("professional")};
        // The user account is created two hours before the application, and joinedAt copies the
        // account time rather than the application time.
        u.createdAt = t0 - p.ageDays * kDay - 2 * kHour;
        u.lastLoginAt = t0 - between(rng, 1, 48) * kHour;
        users[u.id] = u;
        Professional pro;
        pro.id = nextId();
        pro.userId = u.id;
        pro.name = u.name;
        pro.email = u.email;
        pro.headline = QString::fromLatin1(p.headline);
        pro.expertise = QString::fromLatin1(p.expertise);
        // Only the first comma-separated subject goes into the bio. For example, "Mathematics,
        // Further Mathematics" gives "Mathematics".
        pro.bio = QStringLiteral("I have taught %1 to hundreds of learners, in classrooms and "
                                 "online. I like short lessons with lots of practice.")
                      .arg(pro.expertise.section(QLatin1Char(','), 0, 0));
        pro.phone =
            QStringLiteral("+234 81%1 555 0%2").arg(between(rng, 0, 9)).arg(between(rng, 100, 999));
        pro.joinedAt = u.createdAt;
        pro.createdAt = t0 - p.ageDays * kDay;
        pro.status = QString::fromLatin1(p.status);
        if (pro.status == QLatin1String("info_requested")) {
            pro.decision = Institution::Decision{
                amaka->name, t0 - 12 * kDay,
                QStringLiteral("Please add your TRCN certificate; we only received your CV.")};
        } else if (pro.status == QLatin1String("rejected")) {
            pro.decision = Institution::Decision{
                amaka->name, t0 - 18 * kDay,
                QStringLiteral("KORVID is for school subjects; trading courses are not accepted.")};
        } else if (pro.status == QLatin1String("approved")) {
            // Approved applications are decided one day after they were made; info_requested and
            // rejected ones are decided at fixed days before start.
            pro.decision = Institution::Decision{amaka->name, pro.createdAt + kDay, {}};
        }
        // Every applicant gets a CV, stored 300 after applying and readable by the applicant and
        // by staff who hold the professionals review permission.
        const int cv =
            storeFile(u.name + QStringLiteral(" CV.pdf"), QStringLiteral("application/pdf"),
                      makePdf(u.name, {pro.headline, QStringLiteral("Subjects: ") + pro.expertise,
                                       QStringLiteral("Phone: ") + pro.phone}),
                      pro.createdAt + 300);
        files[cv].type = QStringLiteral("cv");
        files[cv].readers.insert(u.id);
        files[cv].platformPermission = QStringLiteral("admin.professionals.review");
        pro.documents.append(cv);
        // Roughly half the applicants also get a teaching certificate, stored 20 later than the
        // CV. This draw happens after the phone draws, so it depends on where it sits in the
        // generator sequence.
        if (rng() % 2 == 0) {
            const int cert = storeFile(
                QStringLiteral("Teaching certificate.pdf"), QStringLiteral("application/pdf"),
                makePdf(QStringLiteral("Teachers Registration Council of Nigeria"),
                        {QStringLiteral("This certifies that ") + u.name,
                         QStringLiteral("is registered as a professional teacher.")}),
                pro.createdAt + 320);
            files[cert].type = QStringLiteral("teaching_certificate");
            files[cert].readers.insert(u.id);
            files[cert].platformPermission = QStringLiteral("admin.professionals.review");
            pro.documents.append(cert);
        }
        professionals[pro.id] = pro;
    }

    // Classes of the demo schools.
    auto cls = [this](const QString &slug, const QString &name, const QString &teacherEmail,
                      int extra) {
        SchoolClass c;
        c.id = nextId();
        c.slug = slug;
        c.name = name;
        User *t = userByEmail(teacherEmail);
        c.teacherId = t != nullptr ? t->id : 0;
        c.classTeacher = t != nullptr ? t->name : QString();
        c.extraStudents = extra;
        classes[c.id] = c;
    };
    cls(QStringLiteral("greenfield"), QStringLiteral("JSS 3 Gold"),
        QStringLiteral("femi@demo.korvid.test"), 30);
    cls(QStringLiteral("greenfield"), QStringLiteral("JSS 2 Blue"),
        QStringLiteral("femi@demo.korvid.test"), 29);
    cls(QStringLiteral("greenfield"), QStringLiteral("SS 1 Science"),
        QStringLiteral("grace@demo.korvid.test"), 26);
    cls(QStringLiteral("greenfield"), QStringLiteral("SS 2 Arts"),
        QStringLiteral("segun.olatunji@example.com"), 24);
    cls(QStringLiteral("greenfield"), QStringLiteral("Primary 4 Emerald"),
        QStringLiteral("funke.adebayo@example.com"), 22);
    // Passing an empty email deliberately creates a class with no teacher and no extra students.
    cls(QStringLiteral("greenfield"), QStringLiteral("Primary 6 Ruby"), QString(), 0);
    cls(QStringLiteral("crestview"), QStringLiteral("Saturday Maths Club"),
        QStringLiteral("femi@demo.korvid.test"), 17);
    cls(QStringLiteral("crestview"), QStringLiteral("SS 3 Science"),
        QStringLiteral("halima.garba@example.com"), 31);
}

} // namespace korvid::standin
