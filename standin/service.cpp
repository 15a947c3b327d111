/*
 * Runs one JSON-RPC frame from text to answer, and holds the state that the method handlers share.
 * handle_frame parses and records the request, dispatch looks up and runs its handler, and the
 * outcome becomes a reply frame. Notifications raised by the handler are collected meanwhile and
 * returned beside the reply; those raised at other times go straight to the broadcast function.
 */
#include "service.hpp"

#include "host_state.hpp"

namespace qualmor::standin {
namespace {

// The standard JSON-RPC code for an internal error, used when a handler throws.
constexpr int kInternalError = -32603;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct HostService::Impl {
  HostState state;
  MethodTable methods;
  bool in_call = false;
  std::vector<std::string> held;  // notifications raised during the current call
  Broadcast broadcast;

  Answer dispatch(const Request& request);
};

Status HostState::update_settings(const std::function<void(HostSettings&)>& change) {
  HostSettings before = settings;
  // The change is made in memory first and undone if saving fails, so a handler that reads the
  // settings afterwards reports the value that was kept.
  change(settings);
  auto saved = save_settings(options.settings_file, settings);
  if (!saved) settings = std::move(before);
  return saved;
}

void HostState::stop_pairing_timer() {
  // Zero stands for no timer, so calling this again does nothing.
  if (pairing_timer != 0) g_source_remove(pairing_timer);
  pairing_timer = 0;
}

void HostState::disconnect_peers() {
  session.peers_disconnected();
  notify("session.peer_disconnected", nullptr);
  notify("host.peer_count_changed", json{{"count", 0}});
}

HostService::HostService(ServiceOptions options, Broadcast broadcast) : impl_(new Impl) {
  impl_->broadcast = std::move(broadcast);
  HostState& state = impl_->state;
  state.options = std::move(options);
  state.settings = load_settings(state.options.settings_file);
  // The lambda holds a plain pointer because it is stored inside the same Impl. The handlers keep
  // references to the state too, so Impl must stay at one address.
  state.notify = [impl = impl_.get()](std::string_view method, const json& params) {
    std::string frame = notification_frame(method, params);
    if (impl->in_call) {
      impl->held.push_back(std::move(frame));
    } else {
      impl->broadcast(frame);
    }
  };
  add_session_methods(impl_->methods, state);
  add_pairing_methods(impl_->methods, state);
  add_settings_methods(impl_->methods, state);
  add_sim_methods(impl_->methods, state);
}

HostService::~HostService() {
  // A source still pending in the main loop would outlive the state it was started for.
  impl_->state.stop_pairing_timer();
}

Answer HostService::Impl::dispatch(const Request& request) {
  if (request.method == state.options.error_method) {
    return RpcError{kServerError, "Simulated failure of " + request.method};
  }
  auto method = methods.find(request.method);
  if (method == methods.end()) {
    return RpcError{kMethodNotFound, "Method not found: " + request.method};
  }
  // A request without params arrives here as `{}` and passes; an array is refused before a handler
  // can look up names in it.
  if (!request.params.is_object()) return invalid_params("expected named parameters (an object)");
  try {
    return method->second(request.params);
  } catch (const std::exception& e) {
    // Handlers check their input, but nothing may escape into the socket's
    // C callbacks: an unexpected failure becomes an answer.
    return RpcError{kInternalError, std::string("Internal error: ") + e.what()};
  }
}

Handled HostService::handle_frame(std::string_view text) {
  Handled out;
  auto parsed = parse_request(text);
  if (auto* rejected = std::get_if<Rejected>(&parsed)) {
    out.reply = error_frame(rejected->id, rejected->error);
    return out;
  }
  const Request& request = std::get<Request>(parsed);
  // Recorded before the silent check and before dispatch, so silenced calls are listed and
  // sim.calls finds its own request in the list.
  impl_->state.calls.push_back(
      CallRecord{request.method, request.params_given ? request.params : json(nullptr), now_ms()});
  if (impl_->state.calls.size() > kCallsKept) impl_->state.calls.pop_front();
  if (request.method == impl_->state.options.silent_method) return out;

  impl_->in_call = true;
  Answer answer = impl_->dispatch(request);
  impl_->in_call = false;
  // Handed out even when there is no reply. For sim.peerConnect this is two frames, the arrival
  // and then the new count.
  out.broadcasts = std::move(impl_->held);
  impl_->held.clear();

  if (!request.id) return out;  // a notification from the client gets no answer
  if (auto* error = std::get_if<RpcError>(&answer)) {
    out.reply = error_frame(*request.id, *error);
  } else {
    out.reply = result_frame(*request.id, std::get<json>(answer));
  }
  return out;
}

}  // namespace qualmor::standin
