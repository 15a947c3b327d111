#include "endpoint/unicode.hpp"

#include <cstdlib>

namespace qualmor {
namespace {

// Length of the well-formed prefix of the sequence starting at `at` (0 when the
// lead byte itself is invalid), and whether that prefix is a whole character.
struct Scan {
  size_t length;
  bool complete;
};

Scan scan_sequence(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true};
  size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // Allowed range of the second byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;   // Overlong forms.
    if (lead == 0xED) high = 0x9F;  // Surrogates.
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;   // Overlong forms.
    if (lead == 0xF4) high = 0x8F;  // Above U+10FFFF.
  } else {
    return {0, false};
  }
  size_t length = 1;
  for (size_t k = 1; k <= need; ++k) {
    if (at + k >= s.size()) return {length, false};
    const unsigned char next = byte(at + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return {length, false};
    ++length;
  }
  return {length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const Scan scan = scan_sequence(bytes, at);
    if (!scan.complete) return false;
    at += scan.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const Scan scan = scan_sequence(bytes, at);
    if (scan.complete) {
      out.append(bytes.substr(at, scan.length));
      at += scan.length;
    } else {
      out.append("\xEF\xBF\xBD");
      at += scan.length == 0 ? 1 : scan.length;
    }
  }
  return out;
}

std::optional<std::string> unicode_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace qualmor
