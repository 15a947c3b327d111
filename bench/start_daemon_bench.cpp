// The start_daemon fast path (reap check, liveness probe, copy of the cached
// descriptor), taken on every reconnection of every window, beside the two
// system calls it cannot avoid (waitpid with WNOHANG, kill with signal 0).
// Prints Google Benchmark's table, then the ratio of the medians.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "daemon/supervision.hpp"

namespace {

using namespace qualmor;

constexpr double kTargetRatio = 1.5;

// A live child under the state, announced by a realistic descriptor.
struct RunningDaemon {
  RunningDaemon() {
    char program[] = "/bin/sleep";
    char seconds[] = "600";
    char* argv[] = {program, seconds, nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) std::abort();
    state.child.with([&](auto& child) { child = DaemonChild{pid}; });
    state.cached_endpoint.with([&](auto& cached) {
      cached = EndpointDescriptor{"host", "ws://127.0.0.1:45678/rpc", std::string(43, 'x'),
                                  static_cast<std::uint32_t>(pid), "1"};
    });
  }
  ~RunningDaemon() { stop_daemon(state); }

  boost::asio::io_context io;
  DaemonState state{io.get_executor()};
  pid_t pid = 0;
};

void BM_StartDaemonFastPath(benchmark::State& run) {
  RunningDaemon daemon;
  for (auto _ : run) {
    auto endpoint = cached_live_endpoint(daemon.state);
    benchmark::DoNotOptimize(endpoint);
  }
  if (!cached_live_endpoint(daemon.state)) run.SkipWithError("fast path missed");
}

void BM_RawSyscallsBaseline(benchmark::State& run) {
  RunningDaemon daemon;
  for (auto _ : run) {
    int status = 0;
    benchmark::DoNotOptimize(::waitpid(daemon.pid, &status, WNOHANG));
    benchmark::DoNotOptimize(::kill(daemon.pid, 0));
  }
}

BENCHMARK(BM_StartDaemonFastPath)->Repetitions(9)->DisplayAggregatesOnly(true);
BENCHMARK(BM_RawSyscallsBaseline)->Repetitions(9)->DisplayAggregatesOnly(true);

// Keeps the median CPU time per iteration of each benchmark while printing as
// usual. CPU time, because wall time on a shared machine mostly measures the
// other tenants.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output is read by scripts as often as by people.
  MedianReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto fast = reporter.medians.find("BM_StartDaemonFastPath");
  const auto base = reporter.medians.find("BM_RawSyscallsBaseline");
  if (fast == reporter.medians.end() || base == reporter.medians.end()) return 0;  // Filtered.
  const double ratio = fast->second / base->second;
  std::printf(
      "start_daemon fast path: %.0f ns CPU, baseline (waitpid + kill 0): %.0f ns CPU, ratio %.2f "
      "(target <= %.1f): %s\n",
      fast->second, base->second, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "not met");
  return 0;
}
