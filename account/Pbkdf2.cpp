// The one-block SHA-256 step is what the derivation repeats; OpenSSL keeps it (with the
// processor's SHA instructions where there are some) behind a call it marks as deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "account/Pbkdf2.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kBlock = SHA256_CBLOCK;         // 64
constexpr int kDigest = SHA256_DIGEST_LENGTH; // 32

// The state words of a one-block hash as the digest's bytes (big-endian), at the front of the
// next block.
void digestInto(const SHA256_CTX &c, unsigned char *out)
{
    for (int i = 0; i < 8; ++i) {
        const uint32_t w = c.h[i];
        out[4 * i] = uint8_t(w >> 24);
        out[4 * i + 1] = uint8_t(w >> 16);
        out[4 * i + 2] = uint8_t(w >> 8);
        out[4 * i + 3] = uint8_t(w);
    }
}

// The block that follows a 64-byte pad when the message is one 32-byte digest: the digest, the
// end mark 0x80, zeros, and the message's length in bits (64 + 32 bytes = 768 bits).
void digestBlockFrame(unsigned char *block)
{
    std::memset(block, 0, kBlock);
    block[kDigest] = 0x80;
    block[kBlock - 2] = 0x03; // 768 = 0x0300
}

} // namespace

// Each round is HMAC(P, U) with U one digest long: with the two pads' hashes made once, a round
// is exactly two block steps over fixed-layout blocks, where a general HMAC call also sets up
// and finishes a hash context twice per round (about four times the work at these sizes).
QByteArray Pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int rounds, int keyBytes)
{
    if (rounds < 1 || keyBytes < 1)
        return {};
    unsigned char k[kBlock] = {};
    if (password.size() > kBlock)
        SHA256(reinterpret_cast<const unsigned char *>(password.constData()), size_t(password.size()), k);
    else if (!password.isEmpty())
        std::memcpy(k, password.constData(), size_t(password.size()));
    unsigned char pad[kBlock];
    SHA256_CTX inner, outer;
    for (int i = 0; i < kBlock; ++i)
        pad[i] = k[i] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, kBlock);
    for (int i = 0; i < kBlock; ++i)
        pad[i] = k[i] ^ 0x5c;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, kBlock);

    QByteArray key(keyBytes, Qt::Uninitialized);
    unsigned char innerBlock[kBlock], outerBlock[kBlock], t[kDigest];
    digestBlockFrame(innerBlock);
    digestBlockFrame(outerBlock);
    for (uint32_t index = 1, done = 0; done < uint32_t(keyBytes); ++index) {
        // U1 = HMAC(P, salt || INT(index)), the general way.
        const unsigned char be[4] = {uint8_t(index >> 24), uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index)};
        SHA256_CTX c = inner;
        SHA256_Update(&c, salt.constData(), size_t(salt.size()));
        SHA256_Update(&c, be, 4);
        SHA256_Final(innerBlock, &c); // the digest lands at the block's front; the frame after it stays
        c = outer;
        SHA256_Update(&c, innerBlock, kDigest);
        SHA256_Final(innerBlock, &c);
        std::memcpy(t, innerBlock, kDigest);
        // U2 .. Uc, each XORed into T.
        for (int r = 1; r < rounds; ++r) {
            c = inner;
            SHA256_Transform(&c, innerBlock);
            digestInto(c, outerBlock);
            c = outer;
            SHA256_Transform(&c, outerBlock);
            digestInto(c, innerBlock);
            for (int i = 0; i < kDigest; ++i)
                t[i] ^= innerBlock[i];
        }
        const uint32_t n = std::min<uint32_t>(kDigest, uint32_t(keyBytes) - done);
        std::memcpy(key.data() + done, t, n);
        done += n;
    }
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(innerBlock, sizeof innerBlock);
    OPENSSL_cleanse(outerBlock, sizeof outerBlock);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return key;
}
