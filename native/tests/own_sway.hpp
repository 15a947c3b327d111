#pragma once

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <grp.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main_loop_wait.hpp"

// A sway of the test's own, with no bar and no XWayland, so that nothing but
// the test's surfaces is on its outputs. sway refuses to run as root: started
// by root, it runs as nobody in a runtime directory of that user, whose
// sockets root still reaches.
namespace qualmor {

class OwnSway {
 public:
  // Headless, with two outputs: HEADLESS-1, 640 × 480 at 0,0, and HEADLESS-2,
  // 1280 × 800 at scale 2 (640 × 400 logical pixels) at 640,100. sway 1.7
  // cannot take a headless output away.
  OwnSway() {
    start(
        "output HEADLESS-1 resolution 640x480 position 0 0\n"
        "output HEADLESS-2 resolution 1280x800 position 640 100 scale 2\n"
        // The outputs of a sway nested in this one keep their size.
        "for_window [app_id=\"wlroots\"] floating enable\n",
        {{"WLR_BACKENDS", "headless"}, {"WLR_HEADLESS_OUTPUTS", "2"}});
  }
  // Nested in `host`, with two outputs that are windows there: WL-1, 1280 ×
  // 720 at 0,0, and WL-2 beside it, both active once this returns. Unlike a
  // headless one, an output can be taken away (`unplug`).
  explicit OwnSway(const OwnSway* host) : host_(host) {
    const std::string socket = host->dir_ + "/" + host->wayland_display_;
    // One output at start and the second made after: sway 1.10 commits the
    // second of two outputs made together before its window there is
    // configured, and the host then drops it as a faulty client.
    start("", {{"WLR_BACKENDS", "wayland"}, {"WLR_WL_OUTPUTS", "1"}, {"WAYLAND_DISPLAY", socket}});
    if (running() && !(command("create_output") && wait_for_outputs({"WL-1", "WL-2"}))) {
      g_printerr("the nested sway has no outputs WL-1 and WL-2:\n%s\n",
                 read_file(dir_ + "/sway.log").c_str());
      stop();
    }
  }
  ~OwnSway() {
    stop();
    // With what the clients left there (dconf's directory).
    if (!dir_.empty()) remove_tree(dir_);
  }
  OwnSway(const OwnSway&) = delete;
  OwnSway& operator=(const OwnSway&) = delete;

  bool running() const { return pid_ != 0; }
  const std::string& wayland_display() const { return wayland_display_; }
  const std::string& runtime_dir() const { return dir_; }

  // Ends sway as a session's end does, and waits until it has gone.
  void stop() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // What `swaymsg -r ARGS` prints, parsed; nullopt where swaymsg failed.
  std::optional<nlohmann::json> message(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"swaymsg", "-s", ipc_socket_, "-r"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    if (!run(argv, &out)) return std::nullopt;
    auto json = nlohmann::json::parse(out, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
  }

  // Takes an output of a nested sway away, as unplugging its monitor does.
  bool unplug(const std::string& output) const {
    return host_ && host_->command("[title=\"wlroots - " + output + "\"] kill");
  }

  // Runs one sway command, as a user's binding would.
  bool command(const std::string& text) const {
    const auto reply = message({text});
    return reply && reply->is_array() && !reply->empty() && (*reply)[0].value("success", false);
  }

  // An output as sway has it (its "rect", "scale", "active"), if it has it.
  std::optional<nlohmann::json> output(const std::string& name) const {
    const auto outputs = message({"-t", "get_outputs"});
    if (!outputs) return std::nullopt;
    for (const auto& o : *outputs)
      if (o.value("name", "") == name) return o;
    return std::nullopt;
  }

  // The window titled `title` as sway has it, with "output" added: the name
  // of the output it is on. Null where sway shows no such window.
  nlohmann::json window(const std::string& title) const {
    const auto tree = message({"-t", "get_tree"});
    return tree ? find_window(*tree, title, "") : nullptr;
  }

  // The rectangle of the pixels of `rgb` (0xRRGGBB) on an output, in its
  // physical pixels, as "x,y wxh"; "none" where it shows none, "" where no
  // screenshot was taken.
  std::string area_of(std::uint32_t rgb, const std::string& output) const {
    const std::string file = dir_ + "/shot.ppm";
    if (!run({"grim", "-t", "ppm", "-o", output, file}, nullptr)) return "";
    const std::string ppm = read_file(file);
    int width = 0, height = 0, header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d 255%n", &width, &height, &header) != 2) return "";
    const auto* pixels = reinterpret_cast<const unsigned char*>(ppm.data()) + header + 1;
    if (ppm.size() < static_cast<size_t>(header + 1) + 3u * width * height) return "";
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = pixels + 3 * (y * width + x);
        if (static_cast<std::uint32_t>((p[0] << 16) | (p[1] << 8) | p[2]) != rgb) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right < 0) return "none";
    return std::to_string(left) + "," + std::to_string(top) + " " +
           std::to_string(right - left + 1) + "x" + std::to_string(bottom - top + 1);
  }

 private:
  static constexpr uid_t kNobody = 65534;

  // Whether every output named comes up active within a few seconds.
  bool wait_for_outputs(const std::vector<std::string>& names) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto all_active = [&] {
      for (const auto& name : names) {
        const auto o = output(name);
        if (!o || !o->value("active", false)) return false;
      }
      return true;
    };
    while (!all_active()) {
      if (std::chrono::steady_clock::now() > until) return false;
      g_usleep(20000);
    }
    return true;
  }

  static nlohmann::json find_window(const nlohmann::json& node, const std::string& title,
                                    const std::string& output) {
    const std::string type = node.value("type", "");
    const std::string on = type == "output" ? node.value("name", "") : output;
    if ((type == "con" || type == "floating_con") && node.value("name", "") == title) {
      nlohmann::json found = node;
      found["output"] = on;
      return found;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
      for (const auto& child : node.value(children, nlohmann::json::array())) {
        if (auto found = find_window(child, title, on); !found.is_null()) return found;
      }
    }
    return nullptr;
  }

  static std::string read_file(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
    std::string content(text, length);
    g_free(text);
    return content;
  }

  // The clients the test runs (swaymsg, grim) reach this sway only.
  gchar** client_environment() const {
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_RUNTIME_DIR", dir_.c_str(), TRUE);
    env = g_environ_setenv(env, "WAYLAND_DISPLAY", wayland_display_.c_str(), TRUE);
    return g_environ_unsetenv(env, "DISPLAY");
  }

  bool run(const std::vector<std::string>& args, std::string* out) const {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar** env = client_environment();
    gchar* printed = nullptr;
    gint status = 0;
    const bool spawned =
        g_spawn_sync(nullptr, argv.data(), env,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL |
                                              (out ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL)),
                     nullptr, nullptr, out ? &printed : nullptr, nullptr, &status, nullptr);
    g_strfreev(env);
    if (out && printed) *out = printed;
    g_free(printed);
    return spawned && g_spawn_check_wait_status(status, nullptr);
  }

  using Environment = std::vector<std::pair<std::string, std::string>>;

  void start(const std::string& outputs, const Environment& backend) {
    const bool as_nobody = geteuid() == 0;
    // Where nobody reaches it, whatever TMPDIR root has.
    std::string dir = std::string(as_nobody ? "/tmp" : g_get_tmp_dir()) + "/qualmor-sway-XXXXXX";
    if (!g_mkdtemp_full(dir.data(), 0700)) return;
    dir_ = dir;
    const std::string config = dir_ + "/config";
    const std::string ready = dir_ + "/ready";
    const std::string text = "xwayland disable\n" + outputs + "exec touch " + ready + "\n";
    if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) return;
    if (as_nobody && (chown(dir_.c_str(), kNobody, kNobody) != 0 ||
                      chown(config.c_str(), kNobody, kNobody) != 0))
      return;

    gchar** env = g_get_environ();
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"})
      env = g_environ_unsetenv(env, name);
    Environment values{{"XDG_RUNTIME_DIR", dir_},
                       {"HOME", dir_},
                       {"WLR_LIBINPUT_NO_DEVICES", "1"},
                       {"WLR_RENDERER", "pixman"}};
    values.insert(values.end(), backend.begin(), backend.end());
    for (const auto& [name, value] : values)
      env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    const int log = open((dir_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const char* argv[] = {"sway", "-c", config.c_str(), nullptr};
    GPid pid = 0;
    const bool spawned = g_spawn_async_with_fds(
        nullptr, const_cast<char**>(argv), env,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        as_nobody ? become_nobody : end_with_parent, nullptr, &pid, -1, log, log, nullptr);
    g_strfreev(env);
    if (log >= 0) close(log);
    if (!spawned) return;
    pid_ = pid;
    // sway runs the config's exec lines once it serves clients.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g_file_test(ready.c_str(), G_FILE_TEST_EXISTS)) {
      const bool exited = waitpid(pid_, nullptr, WNOHANG) != 0;
      if (exited || std::chrono::steady_clock::now() > until) {
        g_printerr("sway did not start:\n%s\n", read_file(dir_ + "/sway.log").c_str());
        if (exited) pid_ = 0;
        stop();
        return;
      }
      g_usleep(5000);
    }
    find_sockets();
    if (wayland_display_.empty() || ipc_socket_.empty()) stop();
  }

  static void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

  static void become_nobody(gpointer) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(127);
    // After the change of user, which clears it.
    end_with_parent(nullptr);
  }

  void find_sockets() {
    GDir* dir = g_dir_open(dir_.c_str(), 0, nullptr);
    if (!dir) return;
    while (const gchar* name = g_dir_read_name(dir)) {
      const std::string entry = name;
      if (g_str_has_prefix(name, "sway-ipc.")) ipc_socket_ = dir_ + "/" + entry;
      if (g_str_has_prefix(name, "wayland-") && !g_str_has_suffix(name, ".lock"))
        wayland_display_ = entry;
    }
    g_dir_close(dir);
  }

  static void remove_tree(const std::string& path) {
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const gchar* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
      g_dir_close(dir);
    }
    g_remove(path.c_str());
  }

  std::string dir_;
  std::string wayland_display_;
  std::string ipc_socket_;
  GPid pid_ = 0;
  const OwnSway* host_ = nullptr;
};

// Points the process's Wayland clients at `sway`: GTK opens its display there.
inline void use_sway(const OwnSway& sway) {
  g_setenv("XDG_RUNTIME_DIR", sway.runtime_dir().c_str(), TRUE);
  g_setenv("WAYLAND_DISPLAY", sway.wayland_display().c_str(), TRUE);
  g_unsetenv("DISPLAY");
  g_unsetenv("GDK_BACKEND");
  gdk_set_allowed_backends("wayland");
}

// Opens GTK on `sway`, once per process; false where either did not start.
inline bool open_gtk_on(const OwnSway& sway) {
  static const bool opened = [&] {
    if (!sway.running()) return false;
    use_sway(sway);
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return opened;
}

// Starts a headless sway and opens GTK on it, once per process; null where
// either failed.
inline const OwnSway* open_sway_display() {
  static OwnSway sway;
  return open_gtk_on(sway) ? &sway : nullptr;
}

// Paints a window all in `rgb` (0xRRGGBB), for screenshots to find it by.
inline void paint(GtkWidget* widget, std::uint32_t rgb) {
  gtk_widget_set_app_paintable(widget, TRUE);
  g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
                     const auto rgb = static_cast<std::uint32_t>(GPOINTER_TO_UINT(data));
                     cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                                          (rgb & 0xff) / 255.0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   GUINT_TO_POINTER(rgb));
}

}  // namespace qualmor
