/*
 * Derives the endpoint and settings file locations from the environment, both under one product
 * directory.
 */
#include "paths.hpp"

#include <glib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qualmor::standin {
namespace {

// An unset variable or one that is not valid Unicode counts as absent.
std::optional<std::string> unicode_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value is valid UTF-8 and therefore counts as set.
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::filesystem::path data_base_dir() {
  if (auto xdg = unicode_env("XDG_DATA_HOME")) return std::filesystem::path(*xdg);
  // With XDG_DATA_HOME unset and HOME=/home/u, the endpoint file is
  // /home/u/.local/share/Qualmor/daemon-host.endpoint.
  if (auto home = unicode_env("HOME")) return std::filesystem::path(*home) / ".local" / "share";
  return ".";
}

std::filesystem::path product_dir() {
  return data_base_dir() / "Qualmor";
}

std::filesystem::path endpoint_path() {
  return product_dir() / "daemon-host.endpoint";
}

std::filesystem::path settings_path() {
  return product_dir() / "standin-host-settings.json";
}

}  // namespace qualmor::standin
