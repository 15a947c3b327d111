/*
 * Turns a request path into a key, looks that up in a table of Brotli-compressed files and returns
 * the unpacked body with its MIME type. serve_asset drives the chain: asset_key_for_path cleans
 * the path, find_asset searches the table and decompress_asset restores the bytes. No result is
 * kept between calls, so each request decompresses its file afresh.
 */
#include "app/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace qualmor {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A malformed or cut-off escape stays as literal text: "%2F" becomes 2 * 16 + 15 = 47, which is
// "/", while "%2" and "%zz" pass through unchanged. The result can hold arbitrary bytes, hence the
// to_valid_utf8 call that follows in asset_key_for_path.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 if it is invalid.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length, the smallest code point that needs that many bytes: C0 80 decodes to 0,
  // below 0x80, and is refused as overlong.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Invalid UTF-8 becomes U+FFFD, one replacement per offending byte.
std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = utf8_sequence_length(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Stepping over one byte only lets a valid sequence right after a bad byte survive.
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const EmbeddedAsset& a) { return key == a.key; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::string asset_key_for_path(std::string_view path) {
  // The slash goes before decoding, so a trailing "%2F" stays in the key.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = to_valid_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  return decoded.front() == '/' ? decoded.substr(1) : decoded;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Capacity on input, bytes written on output: a stream longer than asset.size fails in the
  // decoder, a shorter one at the size comparison.
  size_t decoded_size = out.size();
  auto status = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded_size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    return Error{std::string("corrupt embedded asset: ") + asset.key};
  }
  return out;
}

Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const std::string key = asset_key_for_path(path);
  const EmbeddedAsset* asset = find_asset(table, key);
  if (!asset) asset = find_asset(table, key + ".html");
  if (!asset) asset = find_asset(table, key + "/index.html");
  if (!asset) asset = find_asset(table, "index.html");
  if (!asset) return Error{"asset not found: " + key};
  auto body = decompress_asset(*asset);
  if (!body) return Error{body.error()};
  return ServedAsset{asset->key, asset->mime_type, std::move(body).value()};
}

}  // namespace qualmor
