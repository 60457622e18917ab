/*
 * Converts reply records into key and label options, and splits the registration-options reply
 * into its data map plus, for each object member, the order its keys arrived in.
 */
#include "screens/sign_up.h"

using namespace Qt::StringLiterals;

namespace korvid {

// ---- options ----------------------------------------------------------------------------

Options asOptions(const QList<Record> &list)
{
    Options out;
    out.reserve(list.size());
    for (const Record &record : list)
        out.append({s(record, "id"_L1), s(record, "name"_L1)});
    return out;
}

namespace detail {

RegisterOptions readRegisterOptions(const OrderedReply &answer)
{
    RegisterOptions out{asMap(answer.data()), {}};
    for (auto it = out.record.constBegin(); it != out.record.constEnd(); ++it) {
        // A QJsonObject keeps its keys sorted, so the order received is set aside for object
        // members only.
        if (it.value().isObject())
            out.keyOrder.insert(it.key(), answer.order.keys(jsonPointer({u"data"_s, it.key()})));
    }
    return out;
}

} // namespace detail

} // namespace korvid
