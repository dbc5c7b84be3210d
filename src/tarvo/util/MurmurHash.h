// MurmurHash64A (64-bit MurmurHash2) with the system's fixed seed. It keys the
// physics extension's dispatch table, names downloaded audio files and keys
// the cache of loaded audio, so its values must never change.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {
namespace util {

const uint64_t MURMUR_HASH_SEED = 0x876543234567ULL;

uint64_t MurmurHash64A(const void* key, uint32_t length);

inline uint64_t MurmurHash64A(const std::string& text) {
  return MurmurHash64A(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace util
}  // namespace tarvo
