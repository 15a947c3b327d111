/*
 * Registers the pairing and unattended-access methods as handlers that share one HostState.
 * Starting a pairing opens the flow and arms a GLib timer that expires it; once the pairing is
 * confirmed, enrolling turns its account into a stored access entry, which the revoke methods can
 * remove again. Changes to stored settings go through update_settings, and their notifications are
 * sent only after the save succeeded.
 */
#include <glib.h>

#include "host_state.hpp"

namespace qualmor::standin {
namespace {

gboolean pairing_ran_out(gpointer data) {
  auto& state = *static_cast<HostState*>(data);
  // Returning G_SOURCE_REMOVE destroys this source, so its id is forgotten here; otherwise
  // stop_pairing_timer() would later try to remove a source that is gone.
  state.pairing_timer = 0;
  // expire() fails unless the pairing is still open, so a timer that fires after a confirmation
  // sends nothing and leaves the confirmed account in place.
  if (state.pairing.expire()) state.notify("pairing.expired", json{{"reason", "timeout"}});
  return G_SOURCE_REMOVE;
}

Answer start_pairing(HostState& state) {
  // The timer of an earlier pairing must go first, or it would expire the new one too early.
  state.stop_pairing_timer();
  PairingOffer offer = state.pairing.open(
      state.options.pairing_base, state.options.device_name, state.settings.device_id,
      std::chrono::system_clock::now(), state.options.pairing_lifetime);
  state.pairing_timer = g_timeout_add_seconds(
      static_cast<guint>(state.options.pairing_lifetime.count()), pairing_ran_out, &state);
  state.notify("pairing.started", json{{"deviceName", offer.deviceName}});
  return json{{"success", true},
              {"pairingUrl", offer.pairingUrl},
              {"deviceName", offer.deviceName},
              {"deviceId", offer.deviceId},
              {"expiresAt", offer.expiresAt}};
}

Answer enrol(HostState& state) {
  auto account = state.pairing.take_confirmed();
  // Empty when nothing was confirmed, and also on a second call, since the account is handed out
  // once.
  if (!account) {
    return json{{"success", false}, {"message", "No confirmed pairing to enrol."}};
  }
  g_autofree char* pairing_id = g_uuid_string_random();
  AccessEntry entry{pairing_id, account->userId, account->name, account->email,
                    iso8601_utc(std::chrono::system_clock::now())};
  auto saved = state.update_settings([&](HostSettings& s) {
    s.enrolled = true;
    s.pairings.push_back(entry);
  });
  if (!saved) return json{{"success", false}, {"message", saved.error()}};
  state.notify("unattended.completed", nullptr);
  return json{{"success", true}, {"message", "Host enrolled for unattended access."}};
}

Answer revoke_access(HostState& state, const json& params) {
  auto id = string_param(params, "pairingId");
  if (auto* error = std::get_if<RpcError>(&id)) return *error;
  const std::string& pairing_id = std::get<std::string>(id);
  // A reference to the live list, used only for the lookup; the removal itself runs inside
  // update_settings so that it can be rolled back.
  auto& pairings = state.settings.pairings;
  auto found = std::find_if(pairings.begin(), pairings.end(),
                            [&](const AccessEntry& e) { return e.id == pairing_id; });
  if (found == pairings.end()) {
    return json{{"success", false}, {"message", "No pairing with id " + pairing_id + "."}};
  }
  // The entry is passed on as a position, which does not depend on an iterator into the list
  // staying valid.
  size_t index = static_cast<size_t>(found - pairings.begin());
  auto saved = state.update_settings([&](HostSettings& s) {
    s.pairings.erase(s.pairings.begin() + static_cast<std::ptrdiff_t>(index));
    // Without any paired user nobody can reach the host unattended any more.
    if (s.pairings.empty()) s.enrolled = false;
  });
  if (!saved) return json{{"success", false}, {"message", saved.error()}};
  // Enrolment ends only with the last entry: removing one of two pairings sends no notification,
  // removing the other does.
  if (!state.settings.enrolled) state.notify("host.unattended_revoked", nullptr);
  return json{{"success", true}, {"message", "Pairing removed."}};
}

Answer revoke_local(HostState& state) {
  auto saved = state.update_settings([](HostSettings& s) {
    s.enrolled = false;
    s.pairings.clear();
  });
  // A failed save is a JSON-RPC error here, while enrol() and revoke_access() report it as a
  // result with success false.
  if (!saved) return RpcError{kServerError, saved.error()};
  state.notify("unattended.revoked-local", nullptr);
  return success();
}

}  // namespace

void add_pairing_methods(MethodTable& table, HostState& state) {
  table["pairing.start"] = [&state](const json&) { return start_pairing(state); };
  table["pairing.cancel"] = [&state](const json&) -> Answer {
    // Stopping the timer and cancelling are both harmless when no pairing is open, so this
    // succeeds in any phase.
    state.stop_pairing_timer();
    state.pairing.cancel();
    return success();
  };
  table["unattended.enrol"] = [&state](const json&) { return enrol(state); };
  table["unattended.status"] = [&state](const json&) -> Answer {
    return json{{"enrolled", state.settings.enrolled}};
  };
  table["unattended.listAccess"] = [&state](const json&) -> Answer {
    json pairings = json::array();
    for (const auto& entry : state.settings.pairings) pairings.push_back(to_json(entry));
    return json{{"pairings", pairings}};
  };
  table["unattended.revokeAccess"] = [&state](const json& params) {
    return revoke_access(state, params);
  };
  table["unattended.revoke-local"] = [&state](const json&) { return revoke_local(state); };
}

}  // namespace qualmor::standin
