#pragma once

#include "Asn1Tag.h"

#include <QByteArray>

// The universal tags that the coder writes and reads. They are constant-initialised, so
// they hold their values before any code runs.
inline constexpr Asn1Tag Asn1BooleanTag(Asn1Tag::UniversalClass, Asn1Tag::Primitive, 1);
inline constexpr Asn1Tag Asn1IntegerTag(Asn1Tag::UniversalClass, Asn1Tag::Primitive, 2);
inline constexpr Asn1Tag Asn1OctetStringTag(Asn1Tag::UniversalClass, Asn1Tag::Primitive, 4);
inline constexpr Asn1Tag Asn1NullTag(Asn1Tag::UniversalClass, Asn1Tag::Primitive, 5);
inline constexpr Asn1Tag Asn1EnumeratedTag(Asn1Tag::UniversalClass, Asn1Tag::Primitive, 10);
inline constexpr Asn1Tag Asn1SequenceTag(Asn1Tag::UniversalClass, Asn1Tag::Constructed, 16);
inline constexpr Asn1Tag Asn1SetTag(Asn1Tag::UniversalClass, Asn1Tag::Constructed, 17);

// The identifier octets of Asn1SequenceTag: the single octet 0x30 with which every LDAP
// message starts.
extern const QByteArray Asn1SequenceTagBytes;
