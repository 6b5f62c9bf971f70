/*
 * Encodes the SEQUENCE identifier once, during dynamic initialisation, unlike the constexpr tags.
 */
#include "Asn1PredefinedTags.h"

const QByteArray Asn1SequenceTagBytes = Asn1SequenceTag.toByteArray();
