/*
 * Checks the tray menu's texts and what a menu choice or a click on the icon does. FakeWindows
 * stands in for the window system: it records window operations in order in ops and emitted events
 * in events. Bringing a window forward therefore shows up as three operations, show, unminimize
 * and focus, and the tests look for these.
 */
#include "tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include "fake_windows.hpp"

namespace qualmor {
namespace {

using Ops = std::vector<std::string>;
using Event = TrayIconEvent;

TEST(TrayMenu, EntriesAndTexts) {
  const char* labels[] = {"Öffnen", "Pairing-Verwaltung",
                          "Unbeaufsichtigten Zugriff widerrufen\xE2\x80\xA6", "Beenden"};
  const char* ids[] = {"tray_open", "tray_pair", "tray_revoke_unattended", "tray_quit"};
  // The loop is bounded by the menu and not by the arrays above, so a new menu entry needs its id
  // and label added there too.
  for (size_t i = 0; i < kTrayMenu.size(); ++i) {
    EXPECT_STREQ(kTrayMenu[i].id, ids[i]);
    EXPECT_STREQ(kTrayMenu[i].label, labels[i]);
    // Only the last entry, the one that quits, is set apart from the others.
    EXPECT_EQ(kTrayMenu[i].separated, i == 3);
  }
  EXPECT_STREQ(unattended_tooltip(true),
               "Qualmor Host \xE2\x80\x94 Unbeaufsichtigter Zugriff aktiv");
  EXPECT_STREQ(unattended_tooltip(false), "Qualmor Host läuft im Hintergrund");
}

// Without a main window, choices that would bring it forward do nothing to windows and don't
// create one, yet the pairing and revoke choices still emit their event. An unknown id has no
// effect at all.
TEST(TrayMenu, ChoicesReachTheirWindows) {
  struct Case {
    const char* id;
    std::set<std::string, std::less<>> windows;
    Ops ops;
    size_t events;
    int quits;
  };
  const Ops forward = {"show:main", "unminimize:main", "focus:main"};
  const Case cases[] = {
      {"tray_open", {"main"}, forward, 0, 0},
      {"tray_open", {}, {}, 0, 0},
      {"tray_pair", {"main"}, forward, 1, 0},
      {"tray_pair", {}, {}, 1, 0},
      {"tray_revoke_unattended", {"main"}, forward, 1, 0},
      // The page may still be listening elsewhere: the event goes out anyway.
      {"tray_revoke_unattended", {}, {}, 1, 0},
      {"tray_quit", {"main"}, {}, 0, 1},
      {"tray_other", {"main"}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    FakeWindows windows;
    windows.windows = c.windows;
    int quits = 0;
    // Quitting is a callback handed in by the caller, so the test can count it without ending the
    // process.
    on_tray_menu(c.id, windows, [&] { ++quits; });
    EXPECT_EQ(windows.ops, c.ops) << c.id;
    // Must hold before events[0] is read below.
    ASSERT_EQ(windows.events.size(), c.events) << c.id;
    if (c.events) {
      // One side is made a std::string so that the text is compared and not two pointers.
      EXPECT_EQ(windows.events[0].first, c.id == std::string("tray_pair")
                                             ? "pairing:manage-requested"
                                             : "unattended:revoke-requested");
      EXPECT_TRUE(windows.events[0].second.is_null());
    }
    EXPECT_EQ(quits, c.quits) << c.id;
  }
}

// A host that cannot show the menu asks for a context menu instead: main,
// which offers what the menu would, comes forward.
TEST(TrayMenu, OnlyAReleasedLeftClickOrAContextMenuRequestBringsMainForward) {
  struct Case {
    Event event;
    bool forward;
  };
  // The last field of an event says whether the button was released. A press alone does nothing,
  // so a full click brings main forward once and not twice.
  const Case cases[] = {
      {{Event::Kind::Click, Event::Button::Left, true}, true},
      {{Event::Kind::Click, Event::Button::Left, false}, false},
      {{Event::Kind::Click, Event::Button::Right, true}, false},
      {{Event::Kind::Click, Event::Button::Middle, true}, false},
      {{Event::Kind::DoubleClick, Event::Button::Left, true}, false},
      {{Event::Kind::Enter, Event::Button::Left, true}, false},
      {{Event::Kind::Move, Event::Button::Left, true}, false},
      {{Event::Kind::Leave, Event::Button::Left, true}, false},
      {{Event::Kind::ContextMenu, Event::Button::Right, true}, true},
  };
  for (const Case& c : cases) {
    FakeWindows windows;
    windows.windows = {"main"};
    on_tray_icon_event(c.event, windows);
    // Either the complete sequence of three operations or none; a single stray operation fails
    // too.
    EXPECT_EQ(windows.ops.size(), c.forward ? 3u : 0u);
  }
}

TEST(TrayMenu, BringingForwardGoesOnPastFailures) {
  FakeWindows windows;
  windows.windows = {"main"};
  // The fake refuses to show main but still records the attempt, so ops lists all three steps
  // although the first one failed.
  windows.fail_show = "main";
  bring_forward(windows, "main");
  EXPECT_EQ(windows.ops, (Ops{"show:main", "unminimize:main", "focus:main"}));
}

}  // namespace
}  // namespace qualmor
