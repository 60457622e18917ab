#pragma once
// Access checks shared by the route files.
#include "server.h"

namespace korvid::standin {

// The institution of that slug; 404 when there is none.
Institution &knownSchool(Ctx &c, const QString &slug);
// An approved school where the account learns; 404 when unknown, 403 otherwise.
Institution &learningSchool(Ctx &c, const QString &slug);
// The classes the signed-in learner is in at that school.
QList<int> learnerClassesIn(Ctx &c, const QString &slug);

} // namespace korvid::standin
