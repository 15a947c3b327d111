#pragma once

#include <sys/types.h>

#include <string>

#include "core/result.hpp"
#include "endpoint/endpoint.hpp"
#include "faults.hpp"

namespace qualmor::standin {

// The file's text; `bad` other than none gives the deliberately defective
// variants that supervision tests use.
std::string endpoint_text(const EndpointDescriptor& endpoint, BadEndpoint bad);

// Creates the product directory (0700) and writes the file atomically (0600).
Status write_endpoint(const EndpointDescriptor& endpoint, BadEndpoint bad);

// Removes the endpoint file only while it still names `pid`: a file rewritten
// by a newer daemon must survive this one's shutdown.
void remove_endpoint_if_own(pid_t pid);

}  // namespace qualmor::standin
