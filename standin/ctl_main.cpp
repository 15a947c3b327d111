// qualmor-standin-ctl: sends one call to the running stand-in daemon, found
// through its endpoint file, and prints the answer. For demos ("a helper
// connects": qualmor-standin-ctl sim.peerConnect) and for poking at it by hand.
#include <cstdio>
#include <iostream>

#include "core/file_io.hpp"
#include "endpoint/endpoint.hpp"
#include "rpc_client.hpp"

namespace qualmor::standin {
namespace {

int fail(const std::string& text) {
  std::cerr << "qualmor-standin-ctl: " << text << "\n";
  return 1;
}

int run(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: qualmor-standin-ctl METHOD [PARAMS_JSON]\n"
                 "  e.g. qualmor-standin-ctl sim.peerConnect\n"
                 "       qualmor-standin-ctl sim.setPeerCount '{\"count\": 3}'\n";
    return 2;
  }
  json params = nullptr;
  if (argc == 3) {
    params = json::parse(argv[2], nullptr, /*allow_exceptions=*/false);
    if (params.is_discarded()) return fail("PARAMS_JSON is not valid JSON");
  }
  // Found the way the shell finds it, so a file the shell would refuse is
  // refused here too.
  auto text = read_whole_file(endpoint_path(), kEndpointFileMaxBytes);
  if (!text) return fail(text.error());
  auto endpoint = parse_endpoint(text.value());
  if (!endpoint) return fail("the endpoint file " + endpoint_path().string() + " is not readable");
  auto client = RpcClient::connect(endpoint->Url, endpoint->Token, std::chrono::seconds(10));
  if (!client) return fail("cannot connect: " + client.error());
  auto response = client.value()->call(argv[1], params, std::chrono::seconds(10));
  if (!response) return fail(response.error());
  if (response->contains("error")) return fail(response.value()["error"].dump());
  std::cout << response.value()["result"].dump(2) << "\n";
  return 0;
}

}  // namespace
}  // namespace qualmor::standin

int main(int argc, char** argv) {
  return qualmor::standin::run(argc, argv);
}
