#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace qualmor {

// Finds the web view of a window by label (nullptr when there is none).
using ViewLookup = std::function<WebKitWebView*(const std::string& label)>;

// Test builds only: listens on the UNIX socket named by QUALMOR_TEST_SOCKET for
// one JSON object per line, {"window": LABEL, "script": TEXT}, runs TEXT as the
// body of an async function in that window's page and answers one line,
// {"ok": VALUE} or {"error": TEXT}. Does nothing when the variable is unset.
void start_test_control(ViewLookup lookup);

}  // namespace qualmor
