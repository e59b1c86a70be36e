#pragma once
// PBKDF2 with HMAC-SHA-256 (RFC 8018), the stored password hashes' derivation.
#include <QByteArray>

// The derived key of keyBytes bytes; empty when rounds or keyBytes is below 1.
QByteArray Pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int rounds, int keyBytes);
