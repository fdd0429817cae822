// SPDX-License-Identifier: Apache-2.0
// A destination between guard bytes, for checking that a call writes nothing
// outside the bytes it was given and nothing inside that it was not asked to.
#ifndef VANTOR_TESTS_SUPPORT_GUARDED_BUFFER_H
#define VANTOR_TESTS_SUPPORT_GUARDED_BUFFER_H

#include <cstddef>
#include <string>
#include <vector>

namespace vantor_test {

class GuardedBuffer {
  public:
    static constexpr std::size_t kGuardSize = 16;
    // Neither byte is ASCII, so no expected text is made of them by chance.
    static constexpr unsigned char kGuardByte = 0xE7;
    static constexpr unsigned char kUntouchedByte = 0xA5;

    // size bytes, each holding untouched, with kGuardSize guard bytes before
    // and after. A second buffer with another untouched byte shows which bytes
    // a call wrote when it may write either value.
    explicit GuardedBuffer(std::size_t size, unsigned char untouched = kUntouchedByte);

    char* data() { return reinterpret_cast<char*>(bytes_.data() + kGuardSize); }
    std::size_t size() const { return size_; }

    // The destination's bytes.
    std::string Contents() const;
    // What Contents() held before any write.
    std::string Untouched() const { return std::string(size_, static_cast<char>(untouched_)); }
    bool GuardsIntact() const;

  private:
    std::size_t size_;
    unsigned char untouched_;
    std::vector<unsigned char> bytes_;
};

// bytes with everything but printable ASCII escaped as \xNN, for messages.
std::string Printable(const std::string& bytes);

}  // namespace vantor_test

#endif  // VANTOR_TESTS_SUPPORT_GUARDED_BUFFER_H
