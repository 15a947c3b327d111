/*
 * Checks that presenting a window marks it urgent when it comes with a token from the compositor,
 * and not without one or with a made-up one. The fixture shows two windows so that the one
 * presented is not the focused one. The token is fetched over a separate Wayland connection, noted
 * as the user's activation and taken again for the present call. Results are read from sway's own
 * view of its windows, found by title, and waited for because they arrive asynchronously.
 */
#include "display/activation.hpp"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <memory>
#include <string>

#include "display/system.hpp"
#include "own_sway.hpp"
#include "xdg-activation-v1-client-protocol.h"

// Bringing a window forward on a headless sway of the test's own, which, as
// sway does by default, answers an activation it grants by marking the
// window urgent.
namespace qualmor {
namespace {

// Filled in by the listeners below through their data pointer. The activation stays null if the
// compositor does not offer the protocol.
struct TokenQuery {
  xdg_activation_v1* activation = nullptr;
  std::string token;
};

void on_global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
  if (std::string(interface) == xdg_activation_v1_interface.name) {
    static_cast<TokenQuery*>(data)->activation = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, id, &xdg_activation_v1_interface, 1));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_token(void* data, xdg_activation_token_v1*, const char* token) {
  static_cast<TokenQuery*>(data)->token = token;
}
const xdg_activation_token_v1_listener kTokenListener{on_token};

// A token from the compositor, as a launcher gets one for what it starts and
// hands it over; empty if it gave none.
std::string compositor_token() {
  // With no name given, this connects to the display the environment names, so the test's sway
  // must be open by then.
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return "";
  TokenQuery query;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &query);
  // When this returns, the globals have been announced and on_global has bound the activation
  // object if there is one.
  wl_display_roundtrip(display);
  if (query.activation) {
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(query.activation);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &query);
    xdg_activation_token_v1_commit(token);
    // The token arrives as an event, and this round trip lets on_token store it before the objects
    // are destroyed.
    wl_display_roundtrip(display);
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(query.activation);
  }
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return query.token;
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = open_sway_display();
    ASSERT_TRUE(sway_) << "no sway of its own";
    display_ = open_display_system();
    behind_ = show("behind");
    in_front_ = show("in front");
    // Waits until the second window has the focus, so that the first is surely behind when a test
    // starts.
    ASSERT_TRUE(run_until([&] { return node("in front").value("focused", false); }));
  }
  void TearDown() override {
    gtk_widget_destroy(GTK_WIDGET(behind_));
    gtk_widget_destroy(GTK_WIDGET(in_front_));
    // Waits until sway has dropped the window, so that a later test does not find an old one under
    // the same title.
    EXPECT_TRUE(run_until([&] { return node("behind").is_null(); }));
  }

  GtkWindow* show(const char* title) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, title);
    gtk_widget_show(GTK_WIDGET(window));
    EXPECT_TRUE(run_until([&] { return !node(title).is_null(); })) << title;
    return window;
  }
  nlohmann::json node(const std::string& title) const { return sway_->window(title); }

  // Not owned by the fixture.
  const OwnSway* sway_ = nullptr;
  std::unique_ptr<DisplaySystem> display_;
  GtkWindow* behind_ = nullptr;
  GtkWindow* in_front_ = nullptr;
};

TEST_F(Activation, TheCompositorAnswersAWindowShownWithTheTokenHandedOver) {
  struct Case {
    const char* what;
    std::string token;
    bool urgent;
  } cases[] = {
      // GTK asks for a token of its own, which without a click sway refuses.
      {"none", "", false},
      {"an unknown one", "not-a-token", false},
      {"the compositor's", compositor_token(), true},
  };
  // Without a token the third case would note no activation and fail further down with a less
  // clear message.
  ASSERT_FALSE(cases[2].token.empty()) << "sway gave no token";
  // The order matters: nothing here clears the urgent mark, so the case that sets it has to come
  // last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.token.empty()) note_user_activation(UserActivation{0, c.token});
    display_->present(behind_, take_user_activation());
    if (c.urgent) {
      EXPECT_TRUE(run_until([&] { return node("behind").value("urgent", false); }));
    } else {
      // There is no event to wait for when nothing should happen, so sway gets a fixed time in
      // which a wrong mark could show up.
      run_for(300);
      EXPECT_FALSE(node("behind").value("urgent", false));
    }
  }
}

}  // namespace
}  // namespace qualmor
