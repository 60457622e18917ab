/*
 * Fakes the two registration endpoints on a FakeServer for tests. The constructor installs both
 * handlers, which run on the server's threads. The handlers, the test's setters and requests()
 * meet only through one shared State guarded by a mutex. A request is recorded before the server's
 * gate is passed, so a test can inspect it while its answer is held back. Each answer is read only
 * after the gate, so a status or body set while a request is held is the one that request gets.
 */
#include "registration_service.h"

#include <QJsonDocument>

namespace korvid::test {

const QByteArray RegistrationService::options = R"json({"data":{
  "open": true,
  "kinds": [
    {"kind":"learner","title":"Learner","summary":"Follow your classes, hand in work and take tests."},
    {"kind":"guardian","title":"Parent or guardian","summary":"Follow your children's work and set up their profiles."},
    {"kind":"professional","title":"Independent educator","summary":"Teach your own classes and courses on KORVID."},
    {"kind":"school","title":"School","summary":"Run your school's classes, tests, live lessons and fees."},
    {"kind":"organisation","title":"CBT or exam organisation","summary":"Run computer-based tests and exam preparation."},
    {"kind":"mentor","title":"Mentor","summary":"Guide a learner one to one."}
  ],
  "learner_levels": [{"id":"primary","name":"Primary school"},{"id":7,"name":"Junior secondary (JSS)"},
    {"id":"sss","name":"Senior secondary (SSS)"},{"id":"exam_prep","name":"Preparing for WAEC, NECO or JAMB"}],
  "child_levels": [
    {"id":1,"name":"Nursery","classes":["Nursery 1","Nursery 2"]},
    {"id":2,"name":"Primary","classes":["Primary 1","Primary 2","Primary 3","Primary 4","Primary 5","Primary 6"]},
    {"id":5,"name":"Other","classes":[]}
  ],
  "relationships": {"mother":"Mother","father":"Father","guardian":"Legal guardian"},
  "doc_types": {"teaching_certificate":"Teaching certificate (TRCN)","government_id":"Government ID","cv":"CV"},
  "school_categories": {"secondary":"Secondary","nursery_primary":"Nursery and primary",
    "nursery_to_secondary":"Nursery to secondary and everything in between, including the vocational streams"},
  "org_categories": {"exam_centre":"CBT exam centre","tutorial":"Tutorial centre"},
  "states": ["Lagos","Abia","Kano"]
}})json";

const QByteArray RegistrationService::readyAnswer =
    R"({"data":{"review":false,"message":"Your account is ready.","token":"t-new",
        "user":{"id":41,"name":"Ada Obi"}}})";

bool RegistrationService::Sent::multipart() const
{
    // A prefix test: rfind from position 0 matches only at the start, so "multipart/form-data;
    // boundary=x" counts and a type that merely contains the words later does not.
    return contentType.rfind("multipart/form-data", 0) == 0;
}

QJsonObject RegistrationService::Sent::json() const
{
    // A body that is not a JSON object, or a multipart request whose body stays empty, yields an
    // empty object rather than an error.
    return QJsonDocument::fromJson(body).object();
}

QStringList RegistrationService::Sent::partNames() const
{
    QStringList names;
    for (const auto &p : parts)
        names << QString::fromStdString(p.name);
    return names;
}

QString RegistrationService::Sent::part(const QString &name) const
{
    // The first part of that name wins; later duplicates are never returned.
    for (const auto &p : parts) {
        if (p.name == name.toStdString())
            return QString::fromStdString(p.content);
    }
    return {};
}

RegistrationService::RegistrationService(FakeServer &server)
{
    auto &http = server.http();
    // The lambda copies the shared_ptr, so the state lives as long as the handler does; the server
    // is held by reference and must outlive the handlers.
    http.Get("/api/v1/auth/register-options",
             [state = m_state, &server](const httplib::Request &, httplib::Response &res) {
                 // Passed before the lock is taken, so a held request blocks neither a setter nor
                 // the other handler.
                 server.gate.pass();
                 std::lock_guard lock(state->mutex);
                 FakeServer::json(res, state->optionsStatus, state->options);
             });
    http.Post("/api/v1/auth/register",
              [state = m_state, &server](const httplib::Request &req, httplib::Response &res,
                                         const httplib::ContentReader &reader) {
                  Sent one;
                  one.contentType = req.get_header_value("Content-Type");
                  // The streaming reader calls the first callback at each part's header and the
                  // second with pieces of that part's content, which are appended to the newest
                  // part.
                  if (req.is_multipart_form_data()) {
                      reader(
                          [&](const httplib::MultipartFormData &file) {
                              one.parts.append(file);
                              return true;
                          },
                          [&](const char *data, size_t length) {
                              one.parts.last().content.append(data, length);
                              return true;
                          });
                  } else {
                      reader([&](const char *data, size_t length) {
                          one.body.append(data, static_cast<qsizetype>(length));
                          return true;
                      });
                  }
                  {
                      // Recorded in a scope of its own, before the gate, so requests() shows it
                      // while the answer is held, and the lock is released before the gate may
                      // block.
                      std::lock_guard lock(state->mutex);
                      state->sent.append(one);
                  }
                  server.gate.pass();
                  std::lock_guard lock(state->mutex);
                  FakeServer::json(res, state->registerStatus, state->registerAnswer);
              });
}

void RegistrationService::setOptions(int status, const QByteArray &body)
{
    // Also applies to a request already held at the gate, because the handlers read the answer
    // only after passing it.
    std::lock_guard lock(m_state->mutex);
    m_state->optionsStatus = status;
    m_state->options = body;
}

void RegistrationService::answer(int status, const QByteArray &body)
{
    std::lock_guard lock(m_state->mutex);
    m_state->registerStatus = status;
    m_state->registerAnswer = body;
}

QList<RegistrationService::Sent> RegistrationService::requests() const
{
    // Returns a copy taken under the lock, so the caller's list cannot change while a handler
    // appends.
    std::lock_guard lock(m_state->mutex);
    return m_state->sent;
}

} // namespace korvid::test
