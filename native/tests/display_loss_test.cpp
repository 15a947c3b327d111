#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <string>

#include "display/loss.hpp"
#include "own_sway.hpp"
#include "own_xvfb.hpp"

// The program on a display that goes away. Noticing it ends the process, so
// each case runs the program's side in a child of its own, which tells the
// test what happened through a pipe: 'R' once it watches its display, 'L'
// each time the loss is reported.
namespace qualmor {
namespace {

// A display server the test starts and takes away.
class DisplayServer {
 public:
  virtual ~DisplayServer() = default;
  virtual bool running() const = 0;
  // Points GTK at it, in the child.
  virtual void use() const = 0;
  // Takes it away, as when the session ends.
  virtual void end() = 0;
};

class SwayServer final : public DisplayServer {
 public:
  bool running() const override { return sway_.running(); }
  void use() const override { use_sway(sway_); }
  void end() override { sway_.stop(); }

 private:
  OwnSway sway_;
};

class XvfbDisplay final : public DisplayServer {
 public:
  ~XvfbDisplay() override { end(); }
  bool running() const override { return server_.pid != 0; }
  void use() const override {
    g_setenv("DISPLAY", server_.display.c_str(), TRUE);
    g_unsetenv("WAYLAND_DISPLAY");
    g_unsetenv("GDK_BACKEND");
    gdk_set_allowed_backends("x11");
  }
  void end() override {
    if (!server_.pid) return;
    kill(server_.pid, SIGTERM);
    waitpid(server_.pid, nullptr, 0);
    server_.pid = 0;
  }

 private:
  XvfbServer server_ = start_xvfb();
};

template <typename Server>
std::unique_ptr<DisplayServer> start() {
  return std::make_unique<Server>();
}

constexpr int kStayedExit = 7;     // the child saw its display through
constexpr int kUnnoticedExit = 3;  // it still ran long after its display went

// The program's side: a window shown (so that the display has had something
// to say), the loss watched; then, if the display stays, a while of ordinary
// events and an exit of its own.
[[noreturn]] void run_child(const DisplayServer& server, bool stays, int said) {
  server.use();
  if (!gtk_init_check(nullptr, nullptr)) _exit(2);
  on_display_lost([said] { (void)!write(said, "L", 1); });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  if (!run_until([&] { return gtk_widget_get_mapped(window) != FALSE; })) _exit(4);
  (void)!write(said, "R", 1);
  if (stays) {
    gtk_widget_hide(window);
    run_for(300);
    _exit(kStayedExit);
  }
  run_for(5000);
  _exit(kUnnoticedExit);
}

struct Outcome {
  std::string said;
  int status = -1;  // the child's exit status; -1 if it did not exit by itself
};

// Reads what the child said until it closes the pipe, for at most ten seconds.
std::string read_all(int fd) {
  std::string said;
  char c;
  pollfd readable{fd, POLLIN, 0};
  while (poll(&readable, 1, 10000) == 1 && read(fd, &c, 1) == 1) said += c;
  return said;
}

Outcome run_case(DisplayServer& server, bool stays) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    run_child(server, stays, fds[1]);
  }
  close(fds[1]);
  Outcome outcome;
  char c;
  pollfd readable{fds[0], POLLIN, 0};
  if (poll(&readable, 1, 10000) == 1 && read(fds[0], &c, 1) == 1) outcome.said = c;
  if (outcome.said == "R" && !stays) server.end();
  outcome.said += read_all(fds[0]);
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == 0) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

TEST(DisplayLoss, ALostDisplayIsReportedOnceAndEndsTheProgramCleanly) {
  struct Case {
    const char* name;
    std::unique_ptr<DisplayServer> (*start)();
    bool stays;
    const char* said;
    int status;
  } cases[] = {
      {"sway goes", start<SwayServer>, false, "RL", 0},
      {"sway stays", start<SwayServer>, true, "R", kStayedExit},
      {"X server goes", start<XvfbDisplay>, false, "RL", 0},
      {"X server stays", start<XvfbDisplay>, true, "R", kStayedExit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = c.start();
    ASSERT_TRUE(server->running());
    const Outcome outcome = run_case(*server, c.stays);
    EXPECT_EQ(outcome.said, c.said);
    EXPECT_EQ(outcome.status, c.status);
  }
}

}  // namespace
}  // namespace qualmor
