#pragma once
// The stress form of an answer (--stress): the same records with the texts and figures that
// strain a layout. Every name and title runs to 200 characters and holds a word with no break
// point, every note or message has line breaks, every amount has 13 digits, and a few optional
// members are left out. Identifiers, slugs, addresses, dates and state words stay as they are,
// so every screen still opens and every click still lands; the original text stays at the
// front, so a record can still be found by its name.
#include <QJsonValue>

namespace korvid::standin {

QJsonValue stressed(const QJsonValue &value);

} // namespace korvid::standin
