// The password derivation's own rounds against OpenSSL's general PBKDF2, byte for byte.
#include "account/Pbkdf2.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the key OpenSSL derives, or an empty array if the call does not report 1. Each case
// below asks for at least one byte, so a failed reference shows as a mismatch and cannot pass as a
// key of zeros.
QByteArray reference(const QByteArray &password, const QByteArray &salt, int rounds, int keyBytes)
{
    // OpenSSL writes keyBytes bytes straight through data(), so the array must have its full
    // length before the call.
    QByteArray key(keyBytes, '\0');
    const bool ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                      reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                      rounds, EVP_sha256(), keyBytes, reinterpret_cast<unsigned char *>(key.data())) == 1;
    return ok ? key : QByteArray();
}

struct Case {
    const char *name;
    QByteArray password, salt;
    int rounds, keyBytes;
};

} // namespace

TEST(Pbkdf2Test, EqualsTheGeneralDerivation)
{
    // The sizes sit around SHA-256's 32-byte digest and HMAC's 64-byte block: a key of 33 bytes
    // needs a second digest, one of 100 needs four with the last cut to 4 bytes, and a password of
    // 65 bytes is hashed down first while one of 64 is used as it is.
    const Case cases[] = {
        {"one round", "passwd", "salt", 1, 64},
        {"the stored hashes' shape", "demo8888", QByteArray(16, '\x5a'), 1000, 32},
        {"empty password and salt", "", "", 3, 32},
        {"key shorter than a digest", "pw", "s", 5, 1},
        {"key one byte past a digest", "pw", "s", 5, 33},
        {"key of several blocks", "pw", "s", 7, 100},
        {"password of a whole block", QByteArray(64, 'p'), "salt", 4, 32},
        {"password longer than a block", QByteArray(65, 'p'), "salt", 4, 32},
        {"long password and salt", QByteArray(300, '\xe4'), QByteArray(200, '\x01'), 9, 32},
        {"salt that fills the first block", "pw", QByteArray(60, 's'), 2, 32},
        {"two rounds", "pässwörd", "NaCl", 2, 32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Pbkdf2HmacSha256(c.password, c.salt, c.rounds, c.keyBytes).toHex(),
                  reference(c.password, c.salt, c.rounds, c.keyBytes).toHex())
            << c.name;
    // RFC 7914's PBKDF2-HMAC-SHA256 vector.
    EXPECT_EQ(Pbkdf2HmacSha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(Pbkdf2Test, NoKeyWithoutRoundsOrLength)
{
    EXPECT_TRUE(Pbkdf2HmacSha256("pw", "s", 0, 32).isEmpty());
    EXPECT_TRUE(Pbkdf2HmacSha256("pw", "s", 1, 0).isEmpty());
}
