#include "endpoint_file.hpp"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/file_io.hpp"

namespace qualmor::standin {

std::string endpoint_text(const EndpointDescriptor& endpoint, BadEndpoint bad) {
  nlohmann::ordered_json doc = endpoint;
  switch (bad) {
    case BadEndpoint::none:
      return doc.dump(2) + "\n";
    case BadEndpoint::truncated: {
      // Cut inside the object, as a reader racing a non-atomic writer would see.
      std::string text = doc.dump(2);
      return text.substr(0, text.size() / 2);
    }
    case BadEndpoint::duplicate: {
      // nlohmann cannot emit a repeated member, so the second `Role` is spliced in.
      std::string text = doc.dump(2);
      return "{\n  \"Role\": \"host\"," + text.substr(1) + "\n";
    }
    case BadEndpoint::wrongtype:
      doc["SchemaVersion"] = 1;
      return doc.dump(2) + "\n";
  }
  return {};
}

Status write_endpoint(const EndpointDescriptor& endpoint, BadEndpoint bad) {
  if (auto made = ensure_directory(product_dir(), 0700); !made) return made;
  return write_file_atomically(endpoint_path(), endpoint_text(endpoint, bad), 0600);
}

void remove_endpoint_if_own(pid_t pid) {
  // Read leniently, not with the shell's strict reader: a file this daemon
  // wrote defective on purpose still names it and is still its to remove.
  auto text = read_whole_file(endpoint_path(), kEndpointFileMaxBytes);
  if (!text) return;
  auto doc = nlohmann::json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return;
  auto named = doc.find("ProcessId");
  if (named == doc.end() || !named->is_number_unsigned()) return;
  if (named->get<uint64_t>() != static_cast<uint64_t>(pid)) return;
  ::unlink(endpoint_path().c_str());
}

}  // namespace qualmor::standin
