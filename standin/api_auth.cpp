// Signing in and out, two-step codes, registration, child profiles and sign-in sessions.
#include "server.h"

#include <QRegularExpression>

namespace korvid::standin {

namespace {

// The only code that verify accepts for a token still waiting on its two-step check. Whitespace is
// stripped from the submitted code before it is compared.
const QString kCode = QStringLiteral("123456");

// Turns a lowercased platform key into the word used in activity records, e.g. "ios" gives
// "iPhone". Any other key, including an empty one, gives "an app".
QString platformWord(const QString &platform)
{
    static const QMap<QString, QString> words{
        {QStringLiteral("windows"), QStringLiteral("Windows")},
        {QStringLiteral("android"), QStringLiteral("Android")},
        {QStringLiteral("ios"), QStringLiteral("iPhone")},
        {QStringLiteral("macos"), QStringLiteral("Mac")},
        {QStringLiteral("web"), QStringLiteral("the website")}};
    return words.value(platform, QStringLiteral("an app"));
}

// Trims surrounding whitespace before cutting to at most max characters, so the limit counts only
// the trimmed text, e.g. "  abc  " with max 2 gives "ab".
QString clip(const QString &text, int max)
{
    return text.trimmed().left(max);
}

bool validEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[A-Za-z]{2,}$"));
    return email.size() <= 160 && re.match(email).hasMatch();
}

// Counts digits and allows only space, plus, hyphen and parentheses besides them; any other
// character rejects at once. "(080) 1234-5678" has 11 digits and passes; an empty string has 0
// digits and fails.
bool validPhone(const QString &phone)
{
    int digits = 0;
    for (const QChar c : phone) {
        if (c.isDigit()) {
            ++digits;
        } else if (!QStringLiteral(" +-()").contains(c)) {
            return false;
        }
    }
    return digits >= 7 && digits <= 15;
}

// Needs 10 to 200 characters with at least one letter and one digit, where isLetter and isDigit
// accept any Unicode letter or digit. "abcdefghi1" passes; "abcdefghij" fails for want of a digit.
bool strongPassword(const QString &password)
{
    bool letter = false;
    bool digit = false;
    for (const QChar c : password) {
        letter = letter || c.isLetter();
        digit = digit || c.isDigit();
    }
    return password.size() >= 10 && letter && digit && password.size() <= 200;
}

// The choices that registration offers; `wire` keeps the option maps in display order.
QJsonObject registerOptions(bool wire)
{
    // With wire set, ordered() builds the form sent to clients. Otherwise plain() gives a JSON
    // object, which registerAccount depends on because inKeys and the relationship lookup call
    // toObject() on these members.
    auto om = [wire](const Members &m) { return wire ? ordered(m) : QJsonValue(plain(m)); };
    auto kind = [](const char *k, const char *title, const char *summary) {
        return QJsonObject{{QStringLiteral("kind"), QLatin1String(k)},
                           {QStringLiteral("title"), QLatin1String(title)},
                           {QStringLiteral("summary"), QLatin1String(summary)}};
    };
    auto level = [](const char *id, const char *name) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("name"), QLatin1String(name)}};
    };
    // Stage ids are integers, so registerAccount turns each id into its decimal text before
    // comparing it with the submitted child_level.
    auto stage = [](int id, const char *name, const QStringList &classes) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("classes"), strings(classes)}};
    };
    // The state chosen for a school or organisation must equal one of these names exactly, case
    // included.
    const QStringList states{
        QStringLiteral("Abia"),    QStringLiteral("Adamawa"),  QStringLiteral("Akwa Ibom"),
        QStringLiteral("Anambra"), QStringLiteral("Bauchi"),   QStringLiteral("Bayelsa"),
        QStringLiteral("Benue"),   QStringLiteral("Borno"),    QStringLiteral("Cross River"),
        QStringLiteral("Delta"),   QStringLiteral("Ebonyi"),   QStringLiteral("Edo"),
        QStringLiteral("Ekiti"),   QStringLiteral("Enugu"),    QStringLiteral("FCT"),
        QStringLiteral("Gombe"),   QStringLiteral("Imo"),      QStringLiteral("Jigawa"),
        QStringLiteral("Kaduna"),  QStringLiteral("Kano"),     QStringLiteral("Katsina"),
        QStringLiteral("Kebbi"),   QStringLiteral("Kogi"),     QStringLiteral("Kwara"),
        QStringLiteral("Lagos"),   QStringLiteral("Nasarawa"), QStringLiteral("Niger"),
        QStringLiteral("Ogun"),    QStringLiteral("Ondo"),     QStringLiteral("Osun"),
        QStringLiteral("Oyo"),     QStringLiteral("Plateau"),  QStringLiteral("Rivers"),
        QStringLiteral("Sokoto"),  QStringLiteral("Taraba"),   QStringLiteral("Yobe"),
        QStringLiteral("Zamfara")};
    // The five kinds match the kinds list in registerAccount, and registerAccount searches
    // learner_levels and child_levels by their id members.
    return {
        {QStringLiteral("open"), true},
        {QStringLiteral("kinds"),
         QJsonArray{
             kind("learner", "Learner", "Follow your classes, hand in work and take tests."),
             kind("guardian", "Parent or guardian",
                  "Follow your children's work and set up their profiles."),
             kind("professional", "Independent educator",
                  "Teach your own classes and courses on KORVID."),
             kind("school", "School", "Run your school's classes, tests, live lessons and fees."),
             kind("organisation", "CBT or exam organisation",
                  "Run computer-based tests and exam preparation.")}},
        {QStringLiteral("learner_levels"),
         QJsonArray{level("primary", "Primary school"), level("jss", "Junior secondary (JSS)"),
                    level("sss", "Senior secondary (SSS)"),
                    level("exam_prep", "Preparing for WAEC, NECO or JAMB"),
                    level("university", "University or college"),
                    level("adult", "Adult learning")}},
        {QStringLiteral("child_levels"),
         QJsonArray{
             stage(1, "Nursery", {QStringLiteral("Nursery 1"), QStringLiteral("Nursery 2")}),
             stage(2, "Primary",
                   {QStringLiteral("Primary 1"), QStringLiteral("Primary 2"),
                    QStringLiteral("Primary 3"), QStringLiteral("Primary 4"),
                    QStringLiteral("Primary 5"), QStringLiteral("Primary 6")}),
             stage(3, "Junior secondary",
                   {QStringLiteral("JSS 1"), QStringLiteral("JSS 2"), QStringLiteral("JSS 3")}),
             stage(4, "Senior secondary",
                   {QStringLiteral("SS 1"), QStringLiteral("SS 2"), QStringLiteral("SS 3")}),
             stage(5, "Other", {})}},
        {QStringLiteral("relationships"),
         om(Members{{QStringLiteral("mother"), QStringLiteral("Mother")},
                    {QStringLiteral("father"), QStringLiteral("Father")},
                    {QStringLiteral("guardian"), QStringLiteral("Legal guardian")},
                    {QStringLiteral("grandparent"), QStringLiteral("Grandparent")},
                    {QStringLiteral("relative"), QStringLiteral("Other relative")}})},
        {QStringLiteral("doc_types"),
         om(Members{{QStringLiteral("teaching_certificate"),
                     QStringLiteral("Teaching certificate (TRCN)")},
                    {QStringLiteral("government_id"), QStringLiteral("Government ID")},
                    {QStringLiteral("cv"), QStringLiteral("CV")},
                    {QStringLiteral("degree"), QStringLiteral("Degree certificate")}})},
        {QStringLiteral("school_categories"),
         om(Members{
             {QStringLiteral("nursery_primary"), QStringLiteral("Nursery and primary")},
             {QStringLiteral("secondary"), QStringLiteral("Secondary")},
             {QStringLiteral("nursery_to_secondary"), QStringLiteral("Nursery to secondary")},
             {QStringLiteral("tutorial"), QStringLiteral("Tutorial centre")},
             {QStringLiteral("vocational"), QStringLiteral("Vocational or technical")}})},
        {QStringLiteral("org_categories"),
         om(Members{{QStringLiteral("exam_centre"), QStringLiteral("CBT exam centre")},
                    {QStringLiteral("exam_prep"), QStringLiteral("Exam preparation")},
                    {QStringLiteral("training"), QStringLiteral("Training provider")},
                    {QStringLiteral("ngo"), QStringLiteral("Non-profit or NGO")}})},
        {QStringLiteral("states"), strings(states)}};
}

// Issues a token for the user from the trimmed and clipped platform, device_name and app_version
// fields, and marks it two-step pending when u.mfa is set. Only a user without mfa gets
// lastLoginAt, an activity record and the user record in this reply. With mfa the reply holds just
// the token and mfa_required true, and verify must run next to finish the sign-in.
QJsonObject signInReply(Ctx &c, User &u, const QJsonObject &body)
{
    // Lowercased so platformWord can match its keys. A blank value is stored as "unknown" on the
    // token, but the record still names "an app", because platformWord gets the empty string.
    const QString platform = clip(c.field(body, "platform"), 20).toLower();
    QString device = clip(c.field(body, "device_name"), 80);
    // A missing or all-space device_name still gives the sign-in a readable label.
    if (device.isEmpty()) {
        device = QStringLiteral("Unknown device");
    }
    const QString version = clip(c.field(body, "app_version"), 20);
    Token &t = c.w.issueToken(u.id, platform.isEmpty() ? QStringLiteral("unknown") : platform,
                              device, version, u.mfa);
    QJsonObject reply{{QStringLiteral("token"), t.value}, {QStringLiteral("mfa_required"), u.mfa}};
    if (!u.mfa) {
        u.lastLoginAt = nowSecs();
        c.w.record(QStringLiteral("Signed in on %1").arg(platformWord(platform)), &u,
                   QStringLiteral("user"), u.id);
        reply.insert(QStringLiteral("user"), c.w.userRecord(u, &t));
    }
    return reply;
}

// Reports a missing email and a missing password together before looking up any account. After
// that, an unknown email, an account with no password and a wrong password all raise the same
// invalid_credentials error, so the reply does not reveal which one it was.
void login(Ctx &c)
{
    const QJsonObject body = c.json();
    const QString email = c.field(body, "email").trimmed();
    const QString password = c.field(body, "password");
    QJsonObject fields;
    if (email.isEmpty()) {
        fields.insert(QStringLiteral("email"), QStringLiteral("Enter your email address."));
    }
    if (password.isEmpty()) {
        fields.insert(QStringLiteral("password"), QStringLiteral("Enter your password."));
    }
    if (!fields.isEmpty()) {
        throw HttpError::invalid(fields, QStringLiteral("Enter your email and password."));
    }
    User *u = c.w.userByEmail(email);
    // An empty stored password never matches, so users created without one cannot sign in here.
    // These include the child profiles that registerAccount creates.
    if (u == nullptr || u->password.isEmpty() || u->password != password) {
        const QString message = QStringLiteral("The email or password is not right.");
        throw HttpError{422,
                        QStringLiteral("invalid_credentials"),
                        message,
                        {{QStringLiteral("email"), message}}};
    }
    // Checked only after the password matches. Any status other than "active" then gets 403
    // account_suspended.
    if (u->status != QLatin1String("active")) {
        throw HttpError{403,
                        QStringLiteral("account_suspended"),
                        QStringLiteral("This account has been suspended. Contact "
                                       "support@korvid.app if you think this is a mistake."),
                        {}};
    }
    c.ok(signInReply(c, *u, body));
}

// Completes a two-step sign-in for a token that signInReply issued as pending. When the token is
// not pending, the code is ignored and the current user record is returned, so a repeated call
// just returns the record.
void verify(Ctx &c)
{
    const QJsonObject body = c.json();
    QString code = c.field(body, "code");
    // Removes all whitespace, so a code typed in two groups of three or pasted with a trailing
    // newline still matches.
    code.remove(QRegularExpression(QStringLiteral("\\s")));
    if (c.token->mfaPending) {
        if (code != kCode) {
            // Empty and wrong codes get different messages but the same invalid_code error on the
            // code field.
            const QString message = code.isEmpty()
                                        ? QStringLiteral("Enter the 6-digit code.")
                                        : QStringLiteral("That code is not right. Check your "
                                                         "authenticator app and try again.");
            throw HttpError{
                422, QStringLiteral("invalid_code"), message, {{QStringLiteral("code"), message}}};
        }
        // signInReply skipped lastLoginAt and the activity record for mfa users, so they are set
        // here once the code matches.
        c.token->mfaPending = false;
        c.user->lastLoginAt = nowSecs();
        // If the sign-in entry is gone, an empty platform is passed, which platformWord turns into
        // "an app".
        auto s = c.w.signIns.find(c.token->signInId);
        c.w.record(QStringLiteral("Signed in on %1 with a two-step code")
                       .arg(platformWord(s == c.w.signIns.end() ? QString() : s->second.platform)),
                   c.user, QStringLiteral("user"), c.user->id);
    }
    c.ok(QJsonObject{{QStringLiteral("user"), c.w.userRecord(*c.user, c.token)}});
}

// Ends only the caller's own sign-in by erasing its token and its sign-in entry. Other sign-ins of
// the same user stay. The route admits pending tokens, so a user can also drop a half-finished
// two-step sign-in.
void logout(Ctx &c)
{
    // The sign-in id and token value are copied, and c.token is cleared, before the erase. This
    // way nothing reads through c.token after its entry in w.tokens is removed.
    const int signIn = c.token->signInId;
    const QString value = c.token->value;
    c.token = nullptr;
    c.w.tokens.erase(value);
    c.w.signIns.erase(signIn);
    c.ok(QJsonObject{{QStringLiteral("signed_out"), true}});
}

// Reads the multipart "document" part into bytes and name, and adds at most one message under
// fields["document"]. Callers learn of problems only through fields. The returned object is empty
// only when no file was sent and is {"ok": true} otherwise, even for a rejected file.
QJsonObject uploadedDocument(Ctx &c, QJsonObject &fields, QByteArray &bytes, QString &name)
{
    auto it = c.req.files.find("document");
    if (it == c.req.files.end() || it->second.filename.empty()) {
        fields.insert(QStringLiteral("document"),
                      QStringLiteral("Attach a document (PDF, JPG or PNG)."));
        return {};
    }
    // Keeps only the text after the last forward slash or backslash, so a client that sends a full
    // path such as "C:\docs\cert.pdf" yields "cert.pdf".
    name = qs(it->second.filename).section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    bytes = QByteArray::fromStdString(it->second.content);
    // The extension is whatever follows the last dot. A name with no dot yields the whole name,
    // which then fails the extension list below.
    const QString ext = name.section(QLatin1Char('.'), -1).toLower();
    // Each format flag needs both the extension and the file's leading signature bytes to agree,
    // so a file renamed from another type is refused.
    const bool pdf = ext == QLatin1String("pdf") && bytes.startsWith("%PDF");
    const bool png = ext == QLatin1String("png") && bytes.startsWith("\x89PNG");
    const bool jpg = (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) &&
                     bytes.startsWith("\xFF\xD8");
    // Only the first failure is reported, checked in this order: extension, empty file,
    // kMaxUploadBytes, then signature.
    if (!QStringList{QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
                     QStringLiteral("jpeg")}
             .contains(ext)) {
        fields.insert(QStringLiteral("document"), QStringLiteral("Send a PDF, JPG or PNG file."));
    } else if (bytes.isEmpty()) {
        fields.insert(QStringLiteral("document"), QStringLiteral("The file is empty."));
    } else if (bytes.size() > kMaxUploadBytes) {
        fields.insert(QStringLiteral("document"), QStringLiteral("The file is larger than 10 MB."));
    } else if (!pdf && !png && !jpg) {
        fields.insert(QStringLiteral("document"),
                      QStringLiteral("This file does not look like a PDF, JPG or PNG."));
    }
    return {{QStringLiteral("ok"), true}};
}

// Checks every field the chosen kind needs and collects all messages in fields before throwing
// once, so the client sees every problem in one reply and nothing is stored on failure. It then
// creates the user, along with a managed child for a guardian, a Professional for an educator, or
// a pending Institution for a school or organisation. Finally it signs the new user in through
// signInReply.
void registerAccount(Ctx &c)
{
    // A multipart request, which carries the document upload, is not parsed as JSON. body stays
    // empty and every field is read through c.field.
    const QJsonObject body = c.req.is_multipart_form_data() ? QJsonObject() : c.json();
    // Built without wire ordering, so each option map is a plain JSON object that can be searched
    // by key.
    const QJsonObject options = registerOptions(false);
    auto f = [&](const char *name) { return c.field(body, name); };
    // t trims and f does not. The password, its confirmation and the "1" flags go through f, so
    // spaces in a password count.
    auto t = [&](const char *name) { return f(name).trimmed(); };
    const QString kind = t("kind");
    QJsonObject fields;
    auto need = [&fields, &t](const char *name, const QString &message) {
        if (t(name).isEmpty()) {
            fields.insert(QLatin1String(name), message);
        }
    };
    auto inKeys = [&options](const char *member, const QString &value) {
        return options.value(QLatin1String(member)).toObject().contains(value);
    };
    const QStringList kinds{QStringLiteral("learner"), QStringLiteral("guardian"),
                            QStringLiteral("professional"), QStringLiteral("school"),
                            QStringLiteral("organisation")};
    // An unknown or blank kind stops at once, because every later check depends on it.
    if (!kinds.contains(kind)) {
        throw HttpError::invalid(
            {{QStringLiteral("kind"), QStringLiteral("Choose who this account is for.")}});
    }
    const bool needsDoc = kind == QLatin1String("professional") ||
                          kind == QLatin1String("school") || kind == QLatin1String("organisation");
    const bool org = kind == QLatin1String("school") || kind == QLatin1String("organisation");

    if (kind == QLatin1String("learner")) {
        bool found = false;
        // Compares the submitted education_level with each learner_levels id. found stays true
        // once any id matches.
        for (const QJsonValue &v : options.value(QStringLiteral("learner_levels")).toArray()) {
            found = found ||
                    v.toObject().value(QStringLiteral("id")).toString() == t("education_level");
        }
        if (!found) {
            fields.insert(QStringLiteral("education_level"),
                          QStringLiteral("Choose what you are learning at the moment."));
        }
    }
    QString stageName;
    if (kind == QLatin1String("guardian")) {
        need("child_name", QStringLiteral("Enter your child's full name."));
        QJsonObject stage;
        // Compares the integer id as text, so "2" selects Primary, while "02" or "Primary" selects
        // nothing and leaves stage empty.
        for (const QJsonValue &v : options.value(QStringLiteral("child_levels")).toArray()) {
            if (QString::number(v.toObject().value(QStringLiteral("id")).toInt()) ==
                t("child_level")) {
                stage = v.toObject();
            }
        }
        if (stage.isEmpty()) {
            fields.insert(QStringLiteral("child_level"),
                          QStringLiteral("Choose your child's stage."));
        } else {
            stageName = stage.value(QStringLiteral("name")).toString();
            const QString cls = t("child_class");
            // child_class is optional. When given, it must be one of the chosen stage's classes,
            // so the Other stage, whose list is empty, accepts only a blank class.
            if (!cls.isEmpty() &&
                !stage.value(QStringLiteral("classes")).toArray().contains(QJsonValue(cls))) {
                fields.insert(QStringLiteral("child_class"),
                              QStringLiteral("Choose a class from the list."));
            }
        }
        if (!inKeys("relationships", t("relationship"))) {
            fields.insert(QStringLiteral("relationship"),
                          QStringLiteral("Choose your relationship to the child."));
        }
        // Consent must be exactly "1"; values such as "true" or "on" fail. The same rule holds for
        // adult and terms below.
        if (f("child_consent") != QLatin1String("1")) {
            fields.insert(QStringLiteral("child_consent"),
                          QStringLiteral("Please confirm that you may create this profile."));
        }
    }
    if (kind == QLatin1String("professional")) {
        need("headline", QStringLiteral("Write a short headline about your teaching."));
        need("expertise", QStringLiteral("Tell us the subjects or skills you teach."));
        if (!inKeys("doc_types", t("doc_type"))) {
            fields.insert(QStringLiteral("doc_type"),
                          QStringLiteral("Choose the type of document."));
        }
    }
    if (org) {
        const bool school = kind == QLatin1String("school");
        need("org_name", school ? QStringLiteral("Enter the school's name.")
                                : QStringLiteral("Enter the organisation's name."));
        // Schools and organisations take their category from different maps, keyed by the option
        // ids.
        if (!inKeys(school ? "school_categories" : "org_categories", t("category"))) {
            fields.insert(QStringLiteral("category"),
                          school ? QStringLiteral("Choose the type of school.")
                                 : QStringLiteral("Choose the type of organisation."));
        }
        if (!options.value(QStringLiteral("states")).toArray().contains(QJsonValue(t("state")))) {
            fields.insert(QStringLiteral("state"), QStringLiteral("Choose a state."));
        }
        if (school) {
            need("lga", QStringLiteral("Enter the local government area."));
        }
        need("address", QStringLiteral("Enter the address."));
        if (!validEmail(t("org_email"))) {
            fields.insert(QStringLiteral("org_email"),
                          QStringLiteral("Enter the official email address."));
        }
        if (!validPhone(t("org_phone"))) {
            fields.insert(QStringLiteral("org_phone"),
                          QStringLiteral("Enter the official phone number."));
        }
        need("position", QStringLiteral("Tell us your position."));
    }
    need("name", QStringLiteral("Enter your full name."));
    // The name is checked after trimming. An empty name and a name over 120 characters cannot both
    // occur, so only one of the two messages can be set.
    if (t("name").size() > 120) {
        fields.insert(QStringLiteral("name"),
                      QStringLiteral("Keep the name under 120 characters."));
    }
    // Lowercased before validation, the duplicate lookup and storage, so an address typed with
    // capitals is both matched and stored in lowercase.
    const QString email = t("email").toLower();
    if (email.isEmpty()) {
        fields.insert(QStringLiteral("email"), QStringLiteral("Enter your email address."));
    } else if (!validEmail(email)) {
        fields.insert(QStringLiteral("email"), QStringLiteral("Enter a valid email address."));
    } else if (c.w.userByEmail(email) != nullptr) {
        fields.insert(QStringLiteral("email"),
                      QStringLiteral("An account with this email already exists. Sign in "
                                     "instead."));
    }
    // The personal phone is optional and is checked only when something was entered.
    if (!t("phone").isEmpty() && !validPhone(t("phone"))) {
        fields.insert(QStringLiteral("phone"), QStringLiteral("Enter a valid phone number."));
    }
    const QString password = f("password");
    if (!strongPassword(password)) {
        fields.insert(QStringLiteral("password"),
                      QStringLiteral("Use at least 10 characters, with letters and at least one "
                                     "number."));
    }
    // Compared with the raw password even when that password is too weak, so both messages can
    // appear together.
    if (f("password_confirmation") != password) {
        fields.insert(QStringLiteral("password_confirmation"),
                      QStringLiteral("The two passwords do not match."));
    }
    QByteArray docBytes;
    QString docName;
    // Runs only for the three kinds that need a document, and its messages join fields before the
    // single throw. Otherwise docBytes and docName stay empty.
    if (needsDoc) {
        uploadedDocument(c, fields, docBytes, docName);
    }
    if (f("adult") != QLatin1String("1")) {
        fields.insert(QStringLiteral("adult"),
                      QStringLiteral("Confirm that you are 18 or older. Younger learners are "
                                     "added by a parent."));
    }
    if (f("terms") != QLatin1String("1")) {
        fields.insert(QStringLiteral("terms"),
                      QStringLiteral("You need to agree to the terms and the privacy notice."));
    }
    if (!fields.isEmpty()) {
        throw HttpError::invalid(fields);
    }

    World &w = c.w;
    const qint64 now = nowSecs();
    User u;
    u.id = w.nextId();
    u.name = clip(t("name"), 120);
    u.email = email;
    u.password = password;
    u.createdAt = now;
    u.emailVerified = false;
    QString message;
    // True for educator, school and organisation accounts. It selects the welcome notice and is
    // returned so the client knows the account awaits a decision.
    bool review = needsDoc;
    if (kind == QLatin1String("learner")) {
        u.accountType = QStringLiteral("learner");
        u.roles = {QStringLiteral("learner")};
        u.educationLevel = t("education_level");
        message = QStringLiteral("Your account is ready. When a school adds you to a class, your "
                                 "classes, work and tests will show here.");
    } else if (kind == QLatin1String("guardian")) {
        u.accountType = QStringLiteral("guardian");
        u.roles = {QStringLiteral("guardian")};
        u.personalPermissions = {QStringLiteral("guardian.children")};
        // The child is a separate User with no email or password, linked both ways: guardianId
        // names the parent and the parent's children lists the child. ownLogin false marks it as a
        // profile reached through openProfile. No pin is set here, so profiles leaves it out until
        // one is added.
        User child;
        child.id = w.nextId();
        child.name = clip(t("child_name"), 120);
        child.accountType = QStringLiteral("managed_child");
        child.roles = {QStringLiteral("learner")};
        child.createdAt = now;
        child.guardianId = u.id;
        child.ownLogin = false;
        child.level = stageName;
        child.classYear = t("child_class");
        // Stores the display label rather than the key, e.g. "mother" becomes "Mother". The key
        // was already checked by inKeys.
        child.relationship = options.value(QStringLiteral("relationships"))
                                 .toObject()
                                 .value(t("relationship"))
                                 .toString();
        child.emailVerified = false;
        w.users[child.id] = child;
        u.children = {child.id};
        // section(' ', 0, 0) takes the first word of the child's name, e.g. "First Last" gives
        // "First".
        message = QStringLiteral("Your account is ready. %1's profile has been created; set a "
                                 "profile PIN on the website so they can use this PC.")
                      .arg(child.name.section(QLatin1Char(' '), 0, 0));
    } else if (kind == QLatin1String("professional")) {
        u.accountType = QStringLiteral("professional");
        u.roles = {QStringLiteral("professional")};
        message = QStringLiteral("Thank you. We will check your documents and email you, usually "
                                 "within a working day or two.");
    } else {
        u.accountType = QStringLiteral("institution_staff");
        u.roles = {QStringLiteral("inst_owner")};
        message = QStringLiteral("Thank you. We will check %1's documents and email you, usually "
                                 "within a working day or two.")
                      .arg(clip(t("org_name"), 120));
    }
    // The user is copied into w.users and then reached by reference, so later changes such as
    // memberships land on the stored user.
    w.users[u.id] = u;
    User &created = w.users[u.id];

    // Stays 0 when the kind needs no document.
    int docId = 0;
    if (needsDoc) {
        // The MIME type follows the extension that uploadedDocument already accepted; jpg and jpeg
        // both fall to image/jpeg.
        const QString ext = docName.section(QLatin1Char('.'), -1).toLower();
        docId = w.storeFile(docName,
                            ext == QLatin1String("pdf")   ? QStringLiteral("application/pdf")
                            : ext == QLatin1String("png") ? QStringLiteral("image/png")
                                                          : QStringLiteral("image/jpeg"),
                            docBytes, now);
        // The uploader is added as a reader of their own document.
        w.files[docId].readers.insert(created.id);
    }
    if (kind == QLatin1String("professional")) {
        Professional p;
        p.id = w.nextId();
        p.userId = created.id;
        p.name = created.name;
        p.email = created.email;
        p.headline = clip(t("headline"), 200);
        p.expertise = clip(t("expertise"), 200);
        p.bio = clip(t("bio"), 4000);
        p.phone = clip(t("phone"), 30);
        p.joinedAt = now;
        p.createdAt = now;
        p.documents = {docId};
        // The file's type is the doc_type chosen in the form. inKeys already confirmed it is a key
        // of the doc_types map.
        w.files[docId].type = t("doc_type");
        w.files[docId].platformPermission = QStringLiteral("admin.professionals.review");
        w.professionals[p.id] = p;
        w.record(QStringLiteral("Applied as an independent educator"), &created,
                 QStringLiteral("professional"), p.id);
    } else if (org) {
        Institution inst;
        inst.id = w.nextId();
        // Builds the slug by lowercasing, turning each run of characters outside a-z and 0-9 into
        // one hyphen, cutting to 40 characters and trimming hyphens from both ends. For example,
        // "St. Mary's College!" becomes "st-mary-s-college-" and then "st-mary-s-college". Letters
        // outside ASCII also become hyphens.
        QString base = t("org_name").toLower();
        base.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
        // The cut comes before the trimming, so a hyphen left at the 40th character is removed
        // too.
        base = base.left(40);
        while (base.startsWith(QLatin1Char('-'))) {
            base.remove(0, 1);
        }
        while (base.endsWith(QLatin1Char('-'))) {
            base.chop(1);
        }
        // A name with no ASCII letters or digits leaves nothing behind, so "school" is used, even
        // for an organisation.
        if (base.isEmpty()) {
            base = QStringLiteral("school");
        }
        QString slug = base;
        // Appends -2, -3 and so on until institution() finds no match. If "abc" and "abc-2" are
        // taken, the new slug is "abc-3". The suffix is added after the 40-character cut, so a
        // slug can be longer than 40.
        for (int n = 2; w.institution(slug) != nullptr; ++n) {
            slug = base + QLatin1Char('-') + QString::number(n);
        }
        inst.slug = slug;
        inst.name = clip(t("org_name"), 120);
        inst.type = kind == QLatin1String("school") ? QStringLiteral("school")
                                                    : QStringLiteral("cbt_organisation");
        // New institutions stay pending, which matches the review flag and the welcome notice.
        inst.status = QStringLiteral("pending");
        inst.category = t("category");
        inst.state = t("state");
        inst.lga = clip(t("lga"), 80);
        inst.address = clip(t("address"), 200);
        inst.registrationNumber = clip(t("registration_number"), 60);
        inst.contactEmail = t("org_email").toLower();
        inst.contactPhone = clip(t("org_phone"), 30);
        inst.representative = created.name;
        inst.position = clip(t("position"), 80);
        inst.createdBy = created.id;
        inst.createdAt = now;
        inst.documents = {docId};
        // Each new institution starts with these fixed session and term values.
        inst.session = QStringLiteral("2025/2026");
        inst.term = QStringLiteral("First term");
        w.files[docId].type = kind == QLatin1String("school")
                                  ? QStringLiteral("registration_certificate")
                                  : QStringLiteral("authorisation_letter");
        w.files[docId].platformPermission = QStringLiteral("admin.institutions.review");
        w.institutions[inst.id] = inst;
        // The creator becomes the only member, holding the inst_owner role for the new slug, in
        // line with the roles set above.
        created.memberships = {{slug, {QStringLiteral("inst_owner")}, {}}};
        w.record(QStringLiteral("Registered %1").arg(inst.name), &created,
                 QStringLiteral("institution"), inst.id, slug);
    } else {
        w.record(QStringLiteral("Created an account"), &created, QStringLiteral("user"),
                 created.id);
    }
    w.notify(created.id, QStringLiteral("Welcome to KORVID"),
             review ? QStringLiteral("We will tell you here as soon as your application has a "
                                     "decision.")
                    : QStringLiteral("Everything from your schools will show here."),
             QStringLiteral("/help"));
    // Signs the new user in the same way as login. Only the token and user are copied into the
    // reply, so mfa_required is not passed on.
    QJsonObject reply = signInReply(c, created, body);
    c.ok(QJsonObject{{QStringLiteral("review"), review},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("token"), reply.value(QStringLiteral("token"))},
                     {QStringLiteral("user"), reply.value(QStringLiteral("user"))}});
}

// Admits only a token the user signed in with directly (openedBy 0, so not a child profile opened
// from a parent) whose user holds guardian.children, which registerAccount gives to every
// guardian. Both profile routes and openProfile run through it.
User &guardianOnly(Ctx &c)
{
    if (c.token->openedBy != 0 ||
        !c.user->personalPermissions.contains(QStringLiteral("guardian.children"))) {
        throw HttpError::forbidden(QStringLiteral("Only a parent account can do this."));
    }
    return *c.user;
}

// Lists only children who use profiles: no own login and a PIN set. level shows the class when one
// was chosen, else the stage name, e.g. "Primary 3" rather than "Primary".
void profiles(Ctx &c)
{
    User &g = guardianOnly(c);
    QJsonArray out;
    for (int id : g.children) {
        const User *child = c.w.user(id);
        if (child != nullptr && !child->ownLogin && !child->pin.isEmpty()) {
            out.append(QJsonObject{{QStringLiteral("id"), child->id},
                                   {QStringLiteral("name"), child->name},
                                   {QStringLiteral("level"),
                                    child->classYear.isEmpty() ? child->level : child->classYear}});
        }
    }
    c.ok(out);
}

void openProfile(Ctx &c)
{
    User &g = guardianOnly(c);
    const int childId = c.id("id");
    User *child = c.w.user(childId);
    // Ownership is checked before anything about the PIN, so the id of another parent's child gets
    // the same not-found reply as an unknown id.
    if (child == nullptr || !g.children.contains(childId)) {
        throw HttpError::notFound(QStringLiteral("profile"));
    }
    // The pin is read here but compared only after the profile check. A child without a profile
    // therefore gets no_profile whatever pin was sent.
    const QString pin = c.field(c.json(), "pin");
    if (child->ownLogin || child->pin.isEmpty()) {
        throw HttpError::refused(
            QStringLiteral("no_profile"),
            QStringLiteral("%1 signs in with their own account, so there is no profile to open "
                           "here.")
                .arg(child->name.section(QLatin1Char(' '), 0, 0)));
    }
    if (pin != child->pin) {
        const QString message = QStringLiteral("That PIN is not right.");
        throw HttpError{
            422, QStringLiteral("wrong_pin"), message, {{QStringLiteral("pin"), message}}};
    }
    // The child token copies platform, device and version from the parent's current sign-in. If
    // that entry is missing, a default SignIn supplies them.
    auto s = c.w.signIns.find(c.token->signInId);
    const SignIn here = s == c.w.signIns.end() ? SignIn{} : s->second;
    // Never two-step pending. openedBy ties the token to the parent, so guardianOnly refuses it
    // and returnToParent can find the parent.
    Token &t = c.w.issueToken(child->id, here.platform, here.deviceName, here.appVersion, false);
    t.openedBy = g.id;
    child->lastLoginAt = nowSecs();
    c.w.record(QStringLiteral("Opened %1's profile").arg(child->name), &g, QStringLiteral("user"),
               child->id);
    c.ok(QJsonObject{{QStringLiteral("token"), t.value},
                     {QStringLiteral("user"), c.w.userRecord(*child, &t)}});
}

// Ends a child-profile token once the parent's password is given. The child token and its sign-in
// are erased, but no new token is issued; the parent's own token, which openProfile left in place,
// is the one to go back to.
void returnToParent(Ctx &c)
{
    if (c.token->openedBy == 0) {
        throw HttpError::forbidden(QStringLiteral("You are not using a child's profile."));
    }
    User *g = c.w.user(c.token->openedBy);
    const QString password = c.field(c.json(), "password");
    if (g == nullptr || password.isEmpty() || password != g->password) {
        const QString message = QStringLiteral("That password is not right.");
        throw HttpError{422,
                        QStringLiteral("wrong_password"),
                        message,
                        {{QStringLiteral("password"), message}}};
    }
    // The record is filed under the parent, g, and names the child being left.
    c.w.record(QStringLiteral("Left %1's profile").arg(c.user->name), g, QStringLiteral("user"),
               c.user->id);
    // Copied and cleared before erasing, as in logout, so nothing reads through c.token after its
    // entry is gone.
    const QString value = c.token->value;
    const int signIn = c.token->signInId;
    c.token = nullptr;
    c.w.tokens.erase(value);
    c.w.signIns.erase(signIn);
    c.ok(QJsonObject{{QStringLiteral("returned"), true}});
}

// Lists every sign-in of the caller, with the one behind the current token first and the rest
// ordered by most recent use.
void sessions(Ctx &c)
{
    QList<const SignIn *> mine;
    for (const auto &[id, s] : c.w.signIns) {
        if (s.userId == c.user->id) {
            mine.append(&s);
        }
    }
    const int current = c.token->signInId;
    // When exactly one of the pair is current, that one sorts first; otherwise the larger
    // lastUsedAt comes first. For the current sign-in last used at 100 and others at 300 and 200,
    // the order is current, 300, 200.
    std::sort(mine.begin(), mine.end(), [current](const SignIn *a, const SignIn *b) {
        if ((a->id == current) != (b->id == current)) {
            return a->id == current;
        }
        return a->lastUsedAt > b->lastUsedAt;
    });
    QJsonArray out;
    for (const SignIn *s : mine) {
        out.append(QJsonObject{{QStringLiteral("id"), s->id},
                               {QStringLiteral("platform"), s->platform},
                               {QStringLiteral("device_name"), s->deviceName},
                               {QStringLiteral("signed_in_at"), iso(s->signedInAt)},
                               {QStringLiteral("last_used_at"), iso(s->lastUsedAt)},
                               {QStringLiteral("app_version"), s->appVersion},
                               {QStringLiteral("current"), s->id == current}});
    }
    c.ok(out);
}

void revokeSession(Ctx &c)
{
    const int id = c.id("id");
    auto it = c.w.signIns.find(id);
    // A sign-in that belongs to another user gets the same not-found reply as a missing one.
    if (it == c.w.signIns.end() || it->second.userId != c.user->id) {
        throw HttpError::notFound(QStringLiteral("sign-in"));
    }
    // The caller's own sign-in is refused here; logout ends it instead.
    if (id == c.token->signInId) {
        throw HttpError::refused(QStringLiteral("current_session"),
                                 QStringLiteral("This is the sign-in you are using now. Sign out "
                                                "instead."));
    }
    // Copied before the erase because the activity record below still needs the device name.
    const QString device = it->second.deviceName;
    c.w.signIns.erase(it);
    // Erases every token bound to the revoked sign-in, using the iterator that erase returns to
    // keep walking the map.
    for (auto t = c.w.tokens.begin(); t != c.w.tokens.end();) {
        if (t->second.signInId == id) {
            t = c.w.tokens.erase(t);
        } else {
            ++t;
        }
    }
    c.w.record(QStringLiteral("Signed out %1").arg(device), c.user, QStringLiteral("user"),
               c.user->id);
    c.ok(QJsonObject{{QStringLiteral("revoked"), true}});
}

} // namespace

// verify is registered as Pending so it can run on a token whose code is not checked yet. logout
// uses the same level so a half-finished sign-in can be dropped. register-options is the only
// caller that passes wire true.
void addAuthRoutes(Router &r)
{
    r.add("GET", "/me", Access::User, [](Ctx &c) { c.ok(c.w.userRecord(*c.user, c.token)); });
    r.add("POST", "/auth/login", Access::Public, login);
    r.add("POST", "/auth/verify", Access::Pending, verify);
    r.add("POST", "/auth/logout", Access::Pending, logout);
    r.add("GET", "/auth/register-options", Access::Public,
          [](Ctx &c) { c.ok(registerOptions(true)); });
    r.add("POST", "/auth/register", Access::Public, registerAccount);
    r.add("GET", "/profiles", Access::User, profiles);
    r.add("POST", "/profiles/:id/open", Access::User, openProfile);
    r.add("POST", "/profiles/return", Access::User, returnToParent);
    r.add("GET", "/sessions", Access::User, sessions);
    r.add("POST", "/sessions/:id/revoke", Access::User, revokeSession);
}

} // namespace korvid::standin
