/*
 * Each byte is XORed with a key stream byte derived from key2, and its plain value is then mixed
 * into all three keys, so a byte's cipher text depends on the password and on every byte before
 * it.
 */
#include "Classes/bundles/ZipCipher.h"

#include <zlib.h>

namespace {

uint32_t crcStep(uint32_t crc, uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xffu] ^ (crc >> 8);
}

}  // namespace

ZipCipher::ZipCipher(const std::string& password)
    : key0(0x12345678u), key1(0x23456789u), key2(0x34567890u) {
    for (const char c : password) updateKeys(static_cast<uint8_t>(c));
}

uint8_t ZipCipher::keyStreamByte() const {
    // The product of two 16-bit values can exceed a signed int, hence the unsigned 32-bit operand
    // below.
    const uint16_t temp = static_cast<uint16_t>(key2 | 2u);
    return static_cast<uint8_t>((static_cast<uint32_t>(temp) * (temp ^ 1u)) >> 8);
}

void ZipCipher::updateKeys(uint8_t plain) {
    key0 = crcStep(key0, plain);
    key1 = (key1 + (key0 & 0xffu)) * 134775813u + 1u;
    key2 = crcStep(key2, static_cast<uint8_t>(key1 >> 24));
}

void ZipCipher::encrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t k = keyStreamByte();
        // The keys take the plain byte, so this must come before the XOR overwrites it; decrypt
        // updates after its XOR for the same reason.
        updateKeys(data[i]);
        data[i] = static_cast<uint8_t>(data[i] ^ k);
    }
}

void ZipCipher::decrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<uint8_t>(data[i] ^ keyStreamByte());
        updateKeys(data[i]);
    }
}

void ZipCipher::makeHeader(uint8_t out[kHeaderSize], const uint8_t random[kHeaderSize - 1],
                           uint8_t check) {
    for (size_t i = 0; i + 1 < kHeaderSize; ++i) out[i] = random[i];
    out[kHeaderSize - 1] = check;
    encrypt(out, kHeaderSize);
}
