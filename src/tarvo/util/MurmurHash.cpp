/*
 * Hashes a byte range by mixing whole 8-byte blocks into a state started from seed and length,
 * then the leftover bytes, then a final scramble. The order of the steps is part of the result.
 */
#include "tarvo/util/MurmurHash.h"

#include <cstring>

namespace tarvo {
namespace util {

uint64_t MurmurHash64A(const void* key, uint32_t length) {
  const uint64_t m = 0xc6a4a7935bd1e995ULL;
  const int r = 47;
  const unsigned char* data = static_cast<const unsigned char*>(key);
  uint64_t h = MURMUR_HASH_SEED ^ (length * m);

  const uint32_t blocks = length / 8;
  for (uint32_t i = 0; i < blocks; ++i) {
    uint64_t k = 0;
    for (int b = 7; b >= 0; --b) k = (k << 8) | data[i * 8 + b];  // little-endian whatever the host
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }

  const unsigned char* tail = data + blocks * 8;
  // For length 13, one block is done and 5 bytes remain: entry is at case 5 and falls through to
  // case 1, which multiplies once. With no bytes left, that multiplication is skipped.
  switch (length & 7) {
    case 7:
      h ^= uint64_t(tail[6]) << 48;
      [[fallthrough]];
    case 6:
      h ^= uint64_t(tail[5]) << 40;
      [[fallthrough]];
    case 5:
      h ^= uint64_t(tail[4]) << 32;
      [[fallthrough]];
    case 4:
      h ^= uint64_t(tail[3]) << 24;
      [[fallthrough]];
    case 3:
      h ^= uint64_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= uint64_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= uint64_t(tail[0]);
      h *= m;
  }

  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

}  // namespace util
}  // namespace tarvo
