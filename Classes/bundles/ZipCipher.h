#pragma once
// The zip format's traditional password encryption (the PKWARE application note, section
// "Traditional PKWARE Encryption"): three 32-bit keys driven by CRC-32 steps over the plain
// bytes. An encrypted entry's data starts with a 12-byte header whose last plain byte is a
// check byte (the high byte of the entry's CRC, or of its DOS time when the sizes follow the
// data in a descriptor).
//
// One object encrypts or decrypts one entry's byte stream, in pieces, in order.

#include <cstddef>
#include <cstdint>
#include <string>

class ZipCipher {
public:
    static constexpr size_t kHeaderSize = 12;

    /// Keys initialised from the password's bytes.
    explicit ZipCipher(const std::string& password);

    /// In place, `size` bytes.
    void encrypt(uint8_t* data, size_t size);
    void decrypt(uint8_t* data, size_t size);

    /// Writes the encrypted 12-byte header: eleven bytes from `random` (any values) and the
    /// check byte `check`. Call once, before the entry's data.
    void makeHeader(uint8_t out[kHeaderSize], const uint8_t random[kHeaderSize - 1], uint8_t check);

private:
    uint8_t keyStreamByte() const;
    void updateKeys(uint8_t plain);

    uint32_t key0;
    uint32_t key1;
    uint32_t key2;
};
