// SPDX-License-Identifier: Apache-2.0
// A byte arena for the memory tests: a usable middle between two guard zones,
// and a model of what every byte should hold. A test fills the arena, applies
// to the model what the call is allowed to do, makes the call, and compares
// every byte, guards included.
#ifndef TESTS_MEMORY_ARENA_H
#define TESTS_MEMORY_ARENA_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class Arena {
  public:
    static constexpr size_t kGuard = 64;

    // The usable part starts on a 64-byte boundary.
    explicit Arena(size_t usable)
        : usable_(usable), storage_(usable + 2 * kGuard + 64), model_(storage_.size()) {
        uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
        base_ = static_cast<size_t>((64 - raw % 64) % 64);
        Fill(0);
    }

    // Guards get one pattern, the usable part a seeded pseudo-random one
    // (never zero unless zeros are asked for), and the model follows.
    void Fill(uint32_t seed) {
        for (size_t i = 0; i < storage_.size(); ++i) storage_[i] = 0xA5;
        uint32_t x = seed * 2654435761u + 1;
        for (size_t i = 0; i < usable_; ++i) {
            x = x * 1103515245u + 12345u;
            storage_[base_ + kGuard + i] = static_cast<unsigned char>(1 + (x >> 16) % 255);
        }
        model_ = storage_;
    }

    size_t usable() const { return usable_; }
    unsigned char* at(size_t offset) { return &storage_[base_ + kGuard + offset]; }
    unsigned char* model_at(size_t offset) { return &model_[base_ + kGuard + offset]; }
    unsigned char* raw() { return storage_.data(); }
    unsigned char* raw_model() { return model_.data(); }
    size_t raw_size() const { return storage_.size(); }

    // Writes bytes to the arena and the model alike.
    void Put(size_t offset, const void* bytes, size_t n) {
        std::memcpy(at(offset), bytes, n);
        std::memcpy(model_at(offset), bytes, n);
    }

    // The offset of the first byte that differs from the model, relative to
    // the usable start (negative inside the front guard), or an empty
    // string when none does.
    std::string FirstDifference() const {
        for (size_t i = 0; i < storage_.size(); ++i) {
            if (storage_[i] != model_[i]) {
                long offset = static_cast<long>(i) - static_cast<long>(base_ + kGuard);
                char text[96];
                std::snprintf(text, sizeof text, "byte at offset %ld is 0x%02x, expected 0x%02x",
                              offset, storage_[i], model_[i]);
                return text;
            }
        }
        return "";
    }

  private:
    size_t usable_;
    size_t base_ = 0;
    std::vector<unsigned char> storage_;
    std::vector<unsigned char> model_;
};

#define EXPECT_ARENA_MATCHES(arena) EXPECT_EQ("", (arena).FirstDifference())
#define ASSERT_ARENA_MATCHES(arena) ASSERT_EQ("", (arena).FirstDifference())

#endif  // TESTS_MEMORY_ARENA_H
