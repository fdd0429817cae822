// SPDX-License-Identifier: Apache-2.0
#include "guarded_buffer.h"

#include <cstdio>
#include <cstring>

namespace vantor_test {

// Fills the whole block with the untouched byte, then overwrites both ends. A size of 4 gives 36
// bytes, with the destination at 16 to 19.
GuardedBuffer::GuardedBuffer(std::size_t size, unsigned char untouched)
    : size_(size), untouched_(untouched), bytes_(size + 2 * kGuardSize, untouched) {
    std::memset(bytes_.data(), kGuardByte, kGuardSize);
    std::memset(bytes_.data() + kGuardSize + size, kGuardByte, kGuardSize);
}

std::string GuardedBuffer::Contents() const {
    // The explicit length keeps zero bytes, which would otherwise end the string early.
    return std::string(reinterpret_cast<const char*>(bytes_.data() + kGuardSize), size_);
}

bool GuardedBuffer::GuardsIntact() const {
    for (std::size_t i = 0; i < kGuardSize; ++i) {
        // One index walks both guards: with a size of 4, i = 0 checks bytes 0 and 20.
        if (bytes_[i] != kGuardByte || bytes_[kGuardSize + size_ + i] != kGuardByte) return false;
    }
    return true;
}

std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        // A backslash is escaped too, so literal text such as \x41 cannot pass for an escaped
        // byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace vantor_test
