#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qualmor {

// One file of the built web UI, stored Brotli-compressed in the program.
struct EmbeddedAsset {
  const char* key;  // URL path without the leading "/", e.g. "assets/index-x.js"
  const char* mime_type;
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t size;
};

struct ServedAsset {
  std::string key;
  std::string mime_type;
  std::string body;
};

// The web UI built into this program (generated at build time).
std::span<const EmbeddedAsset> embedded_assets();

// Maps a request path (without its query) to an asset key: one trailing "/"
// dropped, percent-decoded, leading "/" removed, "" becoming "index.html".
std::string asset_key_for_path(std::string_view path);

// The serving rule: the key itself, then key + ".html", key + "/index.html",
// then "index.html"; "asset not found: {}" when none exists.
Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// Decompresses one asset; fails when the stored bytes are not valid Brotli.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace qualmor
