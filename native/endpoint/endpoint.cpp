#include "endpoint/endpoint.hpp"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include "core/file_io.hpp"
#include "endpoint/unicode.hpp"

namespace qualmor {
namespace fs = std::filesystem;
namespace {

// Walks the parser's events and keeps only the five top-level members, so that
// the checks nlohmann's DOM would not do (duplicates, exact types, the 32-bit
// range of ProcessId) are made on the way through.
class EndpointSax {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  bool null() { return other("null"); }
  bool boolean(bool) { return other("boolean"); }
  bool number_integer(number_integer_t value) {
    if (value < 0) return other("negative integer");
    return number_unsigned(static_cast<number_unsigned_t>(value));
  }
  bool number_unsigned(number_unsigned_t value) {
    if (slot() != Slot::Member || key_ != "ProcessId") return other("integer");
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return fail("`ProcessId` out of range: " + std::to_string(value));
    }
    endpoint_.ProcessId = static_cast<std::uint32_t>(value);
    return true;
  }
  bool number_float(number_float_t, const string_t&) { return other("floating-point number"); }
  bool binary(binary_t&) { return other("binary"); }
  bool string(string_t& value) {
    std::string* target = slot() == Slot::Member ? string_member() : nullptr;
    if (target == nullptr) return other("string");
    *target = value;
    return true;
  }

  bool start_object(std::size_t) {
    if (slot() == Slot::Top) {
      ++depth_;
      return true;
    }
    return open("object");
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open("array"); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (depth_ != 1) return true;
    if (!seen_.insert(name).second) return fail("duplicate field `" + name + "`");
    key_ = name;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    if (error_.empty()) error_ = error.what();
    return false;
  }

  Result<EndpointDescriptor> result(bool parsed) const {
    if (!parsed) return Error{error_.empty() ? "malformed endpoint file" : error_};
    return endpoint_;
  }

 private:
  static constexpr std::array<const char*, 5> kMembers = {"Role", "Url", "Token", "ProcessId",
                                                          "SchemaVersion"};

  // Where a value that arrives now belongs.
  enum class Slot { Top, Member, Ignored };
  Slot slot() const {
    if (depth_ == 0) return Slot::Top;
    return depth_ == 1 && is_member(key_) ? Slot::Member : Slot::Ignored;
  }

  static bool is_member(const std::string& name) {
    for (const char* member : kMembers) {
      if (name == member) return true;
    }
    return false;
  }

  std::string* string_member() {
    if (key_ == "Role") return &endpoint_.Role;
    if (key_ == "Url") return &endpoint_.Url;
    if (key_ == "Token") return &endpoint_.Token;
    if (key_ == "SchemaVersion") return &endpoint_.SchemaVersion;
    return nullptr;
  }

  // A value that is not what one of our members needs: fine inside an ignored
  // member, a type error for one of ours, and no object at all at the top.
  bool other(const char* kind) {
    switch (slot()) {
      case Slot::Top:
        return fail("expected an object");
      case Slot::Member:
        return fail(std::string("invalid type for `") + key_ + "`: " + kind);
      case Slot::Ignored:
        return true;
    }
    return false;
  }

  bool open(const char* kind) {
    if (slot() != Slot::Ignored) return other(kind);
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ != 0) return true;
    for (const char* member : kMembers) {
      if (seen_.count(member) == 0) return fail(std::string("missing field `") + member + "`");
    }
    return true;
  }

  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  int depth_ = 0;
  std::string key_;
  std::set<std::string> seen_;
  EndpointDescriptor endpoint_;
  std::string error_;
};

// The user's data directory, the way both the shell and the daemon find it.
fs::path data_dir() {
  if (auto xdg = unicode_env("XDG_DATA_HOME")) return fs::path(*xdg);
  if (auto home = unicode_env("HOME")) return fs::path(*home) / ".local" / "share";
  return ".";
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const EndpointDescriptor& endpoint) {
  json = nlohmann::ordered_json::object();
  json["Role"] = endpoint.Role;
  json["Url"] = endpoint.Url;
  json["Token"] = endpoint.Token;
  json["ProcessId"] = endpoint.ProcessId;
  json["SchemaVersion"] = endpoint.SchemaVersion;
}

fs::path product_dir() {
  return data_dir() / "Qualmor";
}

std::optional<std::string> product_dir_problem() {
  std::error_code failed;
  const fs::path dir = fs::absolute(product_dir(), failed).lexically_normal();
  if (failed) return "cannot locate " + product_dir().string() + ": " + failed.message();
  // The nearest part of the path that exists decides: the daemon creates the
  // rest of it.
  fs::path existing = dir;
  while (!fs::exists(existing, failed) && !failed && existing.has_relative_path()) {
    existing = existing.parent_path();
  }
  int error = failed.value();
  if (error == 0 && !fs::is_directory(existing, failed)) {
    error = ENOTDIR;
  } else if (error == 0 && ::access(existing.c_str(), W_OK | X_OK) != 0) {
    error = errno;
  }
  if (error == 0) return std::nullopt;
  std::string text = "cannot use " + dir.string() + " for the endpoint file: " +
                     (existing == dir ? "" : existing.string() + ": ") + std::strerror(error);
  if (!unicode_env("XDG_DATA_HOME") && !unicode_env("HOME")) {
    text += " (neither XDG_DATA_HOME nor HOME is set)";
  }
  return text;
}

fs::path endpoint_path() {
  return product_dir() / "daemon-host.endpoint";
}

Result<EndpointDescriptor> parse_endpoint(std::string_view text) {
  if (!is_valid_utf8(text)) return Error{"stream did not contain valid UTF-8"};
  // nlohmann skips a leading byte-order mark on its own; the file must not have one.
  if (text.starts_with("\xEF\xBB\xBF")) return Error{"unexpected byte-order mark"};
  EndpointSax sax;
  const bool parsed = nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json,
                                                /*strict=*/true);
  return sax.result(parsed);
}

Result<EndpointDescriptor> read_endpoint() {
  auto content = read_whole_file(endpoint_path(), kEndpointFileMaxBytes);
  if (!content) return Error{content.error()};
  return parse_endpoint(content.value());
}

std::string daemon_socket_address(const std::string& url, const std::string& token) {
  g_autofree char* escaped = g_uri_escape_string(token.c_str(), nullptr, FALSE);
  return url + "?token=" + escaped;
}

}  // namespace qualmor
