/*
 * Produces tokens, digits and codes from the kernel's random source and compares tokens. Both text
 * generators pick characters through one unbiased index function.
 */
#include "secrets.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace qualmor::standin {
namespace {

void fill_random(uint8_t* data, size_t size) {
  while (size > 0) {
    // May deliver fewer bytes than asked, hence the loop; an interrupted call is simply repeated.
    ssize_t got = ::getrandom(data, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without a secure random source no credential can be issued at all.
      std::abort();
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
}

// A random index below `bound`, rejecting the bytes that would bias the result.
size_t uniform_below(size_t bound) {
  // For bound 10 the limit is 250: bytes 250 to 255 are redrawn, as they would favour 0 to 5. The
  // bound must lie between 1 and 256.
  const unsigned limit = 256 - (256 % bound);
  for (;;) {
    uint8_t byte = 0;
    fill_random(&byte, 1);
    if (byte < limit) return byte % bound;
  }
}

std::string random_from(std::string_view alphabet, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(alphabet[uniform_below(alphabet.size())]);
  return out;
}

}  // namespace

std::string new_token() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::array<uint8_t, 32> bytes{};
  fill_random(bytes.data(), bytes.size());
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
    }
  }
  // 32 bytes are 256 bits: 42 characters take 252, and the last 4 bits are padded with zeros into
  // a 43rd.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
  return out;
}

std::string random_digits(size_t count) {
  return random_from("0123456789", count);
}

std::string random_code(size_t count) {
  return random_from("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", count);
}

bool tokens_equal(std::string_view expected, std::string_view presented) {
  // Differences are only ever OR-ed in, so unequal lengths fail even when the shared part matches,
  // as with "ab" and "abc".
  unsigned diff = expected.size() == presented.size() ? 0u : 1u;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char other = i < presented.size() ? presented[i] : 0;
    diff |= static_cast<unsigned char>(expected[i]) ^ other;
  }
  return diff == 0;
}

}  // namespace qualmor::standin
