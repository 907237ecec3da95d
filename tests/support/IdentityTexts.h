#pragma once

#include "EventIdentities.h"

#include <QByteArray>
#include <vector>

// Identities as the texts the export and the tests read them by; an empty text for none.
inline std::vector<QByteArray> IdentityTexts(const std::vector<EventIdentity>& ids) {
    std::vector<QByteArray> texts;
    for (const EventIdentity& id : ids)
        texts.push_back(id.Text());
    return texts;
}

// The reverse; an empty or malformed text is an event without an identity.
inline std::vector<EventIdentity> IdentitiesOf(const std::vector<QByteArray>& texts) {
    std::vector<EventIdentity> ids;
    for (const QByteArray& text : texts)
        ids.push_back(EventIdentity::FromText(text).value_or(EventIdentity{}));
    return ids;
}
