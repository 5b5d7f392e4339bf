// The plug-in's two per-scene paths against their floors: the message handler
// through the real scene library, and the processing step, each beside the
// least work the job allows on the same data. Allocations are counted per
// call by the program's own operator new.
//
//   vesk_bench                       Google Benchmark's own output
//   vesk_bench --vesk-table[=FILE]   one table; FILE adds instruction counts
//   vesk_bench --vesk-iterations=N   every case runs exactly N iterations
//   vesk_bench --vesk-warm-up=K      K set-up calls before each measured loop (1)
//   vesk_bench --vesk-print-calls    also prints "measured_calls CASE N", the
//                                    calls each case's measured loops made
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_output.h"
#include "pelorin/host.h"
#include "support/alloc_counter.h"
#include "support/bench_scenes.h"
#include "support/block_peer.h"
#include "support/measured_calls.h"
#include "vesk_block.h"

namespace vesk_bench {

constexpr std::size_t kObjectCounts[] = {0, 1, 16, 64, 256, 4096};

// Set-up calls before each case's measured loop (--vesk-warm-up); at least
// one, so that every measured call finds the steady state.
long g_warm_up_calls = 1;

// --- the cases ----------------------------------------------------------------

struct CountsDelta {
  // Both starting values are read when the object is made, so it has to be created after the
  // warm-up calls and right before the measured loop. The counts belong to the calling thread;
  // allocations of other threads don't show.
  AllocCounts before = thread_alloc_counts();
  std::uint64_t walk_before = thread_walk_calls();
  void report(benchmark::State& state) const {
    const AllocCounts after = thread_alloc_counts();
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["walk_calls"] =
        benchmark::Counter(double(thread_walk_calls() - walk_before), avg);
    state.counters["own_allocs"] = benchmark::Counter(double(after.own - before.own), avg);
    state.counters["lib_allocs"] =
        benchmark::Counter(double(after.scene_library - before.scene_library), avg);
    state.counters["lock_allocs"] =
        benchmark::Counter(double(after.under_lock - before.under_lock), avg);
  }
};

// Each critical section's time with the clock's own cost taken out (one
// reading's worth lies inside the timed span), per section, and the sections
// per call.
void report_lock_holds(benchmark::State& state, const LockHolds& before) {
  const LockHolds after = lock_hold_totals();
  const double holds = double(after.count - before.count);
  const double timed = double(after.nanoseconds - before.nanoseconds);
  // With 1000 sections timed at 50000 ns in all and a clock reading of 20 ns, this gives 50 - 20 =
  // 30 ns. No section at all gives 0 instead of a division by zero.
  state.counters["lock_ns"] = holds > 0 ? timed / holds - clock_read_ns() : 0.0;
  state.counters["locks_per_call"] =
      benchmark::Counter(holds, benchmark::Counter::kAvgIterations);
}

// The critical sections are timed in the same iterations as the call, so that
// both figures come from one block and one heap layout; the table takes the
// clock's cost out of both.
void BM_handler(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  SceneMessage message(objects);
  auto block = make_quiet_block();
  watch_mutex(vesk::VeskBlockTestPeer::scene_mutex(*block));
  // The steady state: the call before had as many objects.
  for (long i = 0; i < g_warm_up_calls; ++i) warm_up_handler(*block, message.as_message());
  // A handler that dropped the message would look very fast, so the case is skipped with an error
  // unless the snapshot has the scene's size.
  if (vesk::VeskBlockTestPeer::snapshot_size(*block) != objects) {
    state.SkipWithError("the handler did not take the scene");
    return;
  }
  // Timing is switched on and the totals are read only after the warm-up calls, so that critical
  // sections from the set-up stay out of the figures.
  watch_lock_holds(true);
  const LockHolds holds_before = lock_hold_totals();
  CountsDelta counts;
  for (auto _ : state) measure_handler(*block, message.as_message());
  counts.report(state);
  report_lock_holds(state, holds_before);
  watch_lock_holds(false);
  // The block goes away when this function returns. Clearing the address first keeps a later mutex
  // at the same place from being taken for the watched one.
  watch_mutex(nullptr);
}

// No mutex is watched for the floor, so it reports no lock counters; the table fills its lock
// columns from the real handler alone.
void BM_handler_floor(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  SceneMessage message(objects);
  FloorBlock floor(640.0, 480.0);
  for (long i = 0; i < g_warm_up_calls; ++i) warm_up_handler_floor(floor, message.as_message());
  CountsDelta counts;
  for (auto _ : state) measure_handler_floor(floor, message.as_message());
  counts.report(state);
}

void BM_process(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  auto block = make_quiet_block();
  {
    SceneMessage message(objects);
    warm_up_handler(*block, message.as_message());
  }
  Pelorin::EventPort& event = *Pelorin::event_ports(*block).at(0);
  watch_mutex(vesk::VeskBlockTestPeer::scene_mutex(*block));
  // The steady state: the call before published as many objects.
  for (long i = 0; i < g_warm_up_calls; ++i) warm_up_process(*block, event);
  // The cast is unchecked and relies on the speeds being the block's first out-port; another port
  // order would make the read below invalid.
  auto* speeds = static_cast<vesk::PixelVelOutPort*>(Pelorin::out_ports(*block).at(0));
  if (speeds->value.values.size() != objects) {
    state.SkipWithError("the processing step published no speeds");
    return;
  }
  watch_lock_holds(true);
  const LockHolds holds_before = lock_hold_totals();
  CountsDelta counts;
  for (auto _ : state) measure_process(*block, event);
  counts.report(state);
  report_lock_holds(state, holds_before);
  watch_lock_holds(false);
  watch_mutex(nullptr);
}

void BM_process_floor(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  FloorBlock floor(640.0, 480.0);
  {
    SceneMessage message(objects);
    warm_up_handler_floor(floor, message.as_message());
  }
  for (long i = 0; i < g_warm_up_calls; ++i) warm_up_process_floor(floor);
  if (floor.speeds().size() != objects) {
    state.SkipWithError("the processing floor published no speeds");
    return;
  }
  CountsDelta counts;
  for (auto _ : state) measure_process_floor(floor);
  counts.report(state);
}

// The processing step's allocations in the one call where the snapshot grows
// from 0 to `objects` on a fresh block.
std::uint64_t growth_allocations(std::size_t objects) {
  auto block = make_quiet_block();
  Pelorin::EventPort& event = *Pelorin::event_ports(*block).at(0);
  SceneMessage empty(0);
  // The empty scene and one processing call come first, so that whatever a fresh block allocates
  // only once is already spent before the count.
  warm_up_handler(*block, empty.as_message());
  warm_up_process(*block, event);
  SceneMessage full(objects);
  warm_up_handler(*block, full.as_message());
  // Read after the handler has taken the full scene: the handler's own growth of the snapshot
  // stays out, and only the processing step's allocations are in the difference.
  const AllocCounts before = thread_alloc_counts();
  warm_up_process(*block, event);
  return thread_alloc_counts().own - before.own;
}

// --- the table -----------------------------------------------------------------

struct Result {
  // Real time per iteration, in nanoseconds because the cases leave the library's default time
  // unit in place.
  double ns = 0;
  std::map<std::string, double> counters;
};

// Keeps the figures instead of printing them, so that the table can put a case beside its floor
// after all runs are done. Results are keyed by function name and argument, as in "BM_handler/16",
// which leaves out what the library adds to the full name, such as a fixed iteration count.
// print_table builds the same keys.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    bool repeated = false;
    for (const Run& run : runs) repeated = repeated || run.run_type == Run::RT_Aggregate;
    for (const Run& run : runs) {
      const std::string case_name = run.run_name.function_name + "/" + run.run_name.args;
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        measured_calls[case_name] += run.iterations;
      }
      // With repetitions, the median stands for the case; without, the run.
      if (repeated && (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")) {
        continue;
      }
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(),
                     run.error_message.c_str());
        continue;
      }
      // A later report for the same case overwrites the earlier one, so a median that arrives
      // after the single runs takes their place.
      Result& r = results[case_name];
      r.ns = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
    }
  }
  std::map<std::string, Result> results;
  // Each measured loop makes one measured call per iteration.
  std::map<std::string, long long> measured_calls;
};

// Lines "name instructions_per_call", from bench/run --callgrind and --arm
// (ARM names start with "arm:").
std::map<std::string, double> read_instructions(const std::string& path) {
  // A file that can't be opened gives an empty map, and reading stops at the first pair that isn't
  // a name and a number. A name that occurs twice keeps its last value.
  std::map<std::string, double> counts;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) counts[name] = value;
  return counts;
}

std::string cell(double value, const char* format) {
  // NAN stands for a figure that wasn't measured. Arithmetic carries it along, so a ratio with one
  // side missing prints as a dash too, as does 0 / 0.
  if (std::isnan(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The handler's own allocations and walk calls for a scene of `objects`
// objects that follows one of `before` objects on the same block.
struct HandlerCounts {
  std::uint64_t allocations;
  std::uint64_t walk_calls;
};
// Each call uses a fresh block, so the growth seen depends only on the two sizes. The second
// message is built before the counts are read, which keeps its own allocations out. The result is
// for exactly one handler call, not an average.
HandlerCounts handler_growth_counts(std::size_t before, std::size_t objects) {
  auto block = make_quiet_block();
  SceneMessage previous(before);
  warm_up_handler(*block, previous.as_message());
  SceneMessage next(objects);
  const AllocCounts counted = thread_alloc_counts();
  const std::uint64_t walked = thread_walk_calls();
  warm_up_handler(*block, next.as_message());
  return {thread_alloc_counts().own - counted.own, thread_walk_calls() - walked};
}

// The handler's own allocations per scene while scenes of `objects` and
// `objects` + 1 objects take turns, as tracked counts go up and down.
double handler_alternating_allocations(std::size_t objects) {
  auto block = make_quiet_block();
  SceneMessage fewer(objects);
  SceneMessage more(objects + 1);
  // One scene of each size first, the larger one leading, so that the loop starts from the state
  // in which each of its rounds ends.
  warm_up_handler(*block, more.as_message());
  warm_up_handler(*block, fewer.as_message());
  // Has to stay even: the loop runs kScenes / 2 = 5 rounds of two scenes. One allocation in each
  // round would come to 5 / 10 = 0.50 per scene.
  constexpr int kScenes = 10;
  const AllocCounts counted = thread_alloc_counts();
  for (int i = 0; i < kScenes / 2; ++i) {
    warm_up_handler(*block, more.as_message());
    warm_up_handler(*block, fewer.as_message());
  }
  return double(thread_alloc_counts().own - counted.own) / kScenes;
}

void print_table(const CollectingReporter& reporter,
                 const std::map<std::string, double>& instructions) {
  const auto find = [&](const std::string& name) -> const Result* {
    const auto it = reporter.results.find(name);
    return it == reporter.results.end() ? nullptr : &it->second;
  };
  const auto instr = [&](const std::string& name) {
    const auto it = instructions.find(name);
    return it == instructions.end() ? NAN : it->second;
  };
  bool arm = false;
  for (const auto& entry : instructions) arm = arm || entry.first.rfind("arm:", 0) == 0;
  const double clock_read = clock_read_ns();
  std::printf(
      "| case | objects | ns/call | floor ns | ratio | own allocs/call | floor own allocs | "
      "scene lib allocs/call | walk calls/call | allocs under lock | lock held ns | "
      "instr under lock | instr/call | floor instr | instr ratio |%s\n",
      arm ? " ARM instr/call | ARM floor instr | ARM instr ratio |" : "");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s\n",
              arm ? "---:|---:|---:|" : "");
  for (const char* kind : {"handler", "process"}) {
    for (std::size_t objects : kObjectCounts) {
      const std::string n = std::to_string(objects);
      const std::string name = std::string("BM_") + kind + "/" + n;
      const std::string floor = std::string("BM_") + kind + "_floor/" + n;
      const Result* r = find(name);
      const Result* f = find(floor);
      if (r == nullptr) continue;
      const auto counter = [](const Result* res, const char* key) {
        if (res == nullptr) return double(NAN);
        const auto it = res->counters.find(key);
        return it == res->counters.end() ? double(NAN) : it->second;
      };
      // The call's time without the two clock readings of each timed
      // critical section.
      const double call_ns = r->ns - 2 * clock_read * counter(r, "locks_per_call");
      const double floor_ns = f ? f->ns : NAN;
      const double i_call = instr(name);
      const double i_floor = instr(floor);
      std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
                  kind, objects, cell(call_ns, "%.1f").c_str(), cell(floor_ns, "%.1f").c_str(),
                  cell(call_ns / floor_ns, "%.2f").c_str(),
                  cell(counter(r, "own_allocs"), "%.2f").c_str(),
                  cell(counter(f, "own_allocs"), "%.2f").c_str(),
                  cell(counter(r, "lib_allocs"), "%.2f").c_str(),
                  cell(counter(r, "walk_calls"), "%.2f").c_str(),
                  cell(counter(r, "lock_allocs"), "%.2f").c_str(),
                  cell(counter(r, "lock_ns"), "%.1f").c_str(),
                  cell(instr(name + "#lock"), "%.0f").c_str(), cell(i_call, "%.0f").c_str(),
                  cell(i_floor, "%.0f").c_str(), cell(i_call / i_floor, "%.2f").c_str());
      if (arm) {
        const double a_call = instr("arm:" + name);
        const double a_floor = instr("arm:" + floor);
        std::printf(" %s | %s | %s |", cell(a_call, "%.0f").c_str(),
                    cell(a_floor, "%.0f").c_str(), cell(a_call / a_floor, "%.2f").c_str());
      }
      std::printf("\n");
    }
  }
  // Beside what the host spends writing a publication, what the block spends
  // making it: one handler call and one processing call.
  std::printf("\n| host output (pelorin-run's two JSON lines per publication) | objects | "
              "ns/publication | floats | instr/publication | instr/float | "
              "block instr/publication (handler + process) |\n"
              "|---|---:|---:|---:|---:|---:|---:|\n");
  for (std::size_t objects : kObjectCounts) {
    const std::string n = std::to_string(objects);
    const Result* r = find("BM_host_output/" + n);
    if (r == nullptr) continue;
    const double floats = static_cast<double>(host_output_floats(objects));
    const double i_call = instr("BM_host_output/" + n);
    const double i_block = instr("BM_handler/" + n) + instr("BM_process/" + n);
    std::printf("| host output | %zu | %.1f | %.0f | %s | %s | %s |\n", objects, r->ns, floats,
                cell(i_call, "%.0f").c_str(),
                floats > 0 ? cell(i_call / floats, "%.0f").c_str() : "-",
                cell(i_block, "%.0f").c_str());
  }
  std::printf("\nclock reading taken out of ns/call (twice per critical section) and of "
              "lock held ns (once): %.1f ns\n",
              clock_read);
  std::printf("handler, own allocations and walk calls for a scene after an empty one / after "
              "one of half as many objects:");
  for (std::size_t objects : kObjectCounts) {
    if (objects < 2) continue;
    const HandlerCounts after_empty = handler_growth_counts(0, objects);
    const HandlerCounts after_half = handler_growth_counts(objects / 2, objects);
    std::printf(" %zu: %llu and %llu / %llu and %llu;", objects,
                static_cast<unsigned long long>(after_empty.allocations),
                static_cast<unsigned long long>(after_empty.walk_calls),
                static_cast<unsigned long long>(after_half.allocations),
                static_cast<unsigned long long>(after_half.walk_calls));
  }
  std::printf("\nhandler, own allocations per scene while scenes of N and N + 1 objects "
              "take turns:");
  for (std::size_t objects : kObjectCounts) {
    if (objects == 0) continue;
    std::printf(" %zu: %.2f;", objects, handler_alternating_allocations(objects));
  }
  std::printf("\nprocessing step, first call after the snapshot grows from 0 objects "
              "(own allocations; out_boxes, speeds, the call's velocity copy):");
  for (std::size_t objects : kObjectCounts) {
    if (objects == 0) continue;
    std::printf(" %zu: %llu;", objects,
                static_cast<unsigned long long>(growth_allocations(objects)));
  }
  std::printf("\n");
}

void register_cases(long iterations) {
  using Case = void (*)(benchmark::State&);
  // print_table puts these names together from "BM_", the kind and "_floor"; a case renamed only
  // here would drop out of the table.
  const std::pair<const char*, Case> cases[] = {
      {"BM_handler", BM_handler},
      {"BM_handler_floor", BM_handler_floor},
      {"BM_process", BM_process},
      {"BM_process_floor", BM_process_floor},
  };
  for (const auto& [name, fn] : cases) {
    for (std::size_t objects : kObjectCounts) {
      auto* b = benchmark::RegisterBenchmark(name, fn)->Arg(static_cast<long>(objects));
      if (iterations > 0) b->Iterations(iterations);
    }
  }
}

}  // namespace vesk_bench

int main(int argc, char** argv) {
  bool table = false;
  bool print_calls = false;
  std::string instructions_file;
  long iterations = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--vesk-table") {
      table = true;
    } else if (arg.rfind("--vesk-table=", 0) == 0) {
      table = true;
      instructions_file = arg.substr(std::strlen("--vesk-table="));
    } else if (arg.rfind("--vesk-iterations=", 0) == 0) {
      iterations = std::stol(arg.substr(std::strlen("--vesk-iterations=")));
    } else if (arg.rfind("--vesk-warm-up=", 0) == 0) {
      vesk_bench::g_warm_up_calls = std::stol(arg.substr(std::strlen("--vesk-warm-up=")));
      if (vesk_bench::g_warm_up_calls < 1) {
        std::fprintf(stderr, "vesk_bench: --vesk-warm-up needs at least 1\n");
        return 2;
      }
    } else if (arg == "--vesk-print-calls") {
      print_calls = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  vesk_bench::register_cases(iterations);
  vesk_bench::register_host_output_cases(iterations, vesk_bench::g_warm_up_calls);
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;
  if (!table && !print_calls) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    vesk_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (print_calls) {
      for (const auto& [name, calls] : reporter.measured_calls) {
        std::printf("measured_calls %s %lld\n", name.c_str(), calls);
      }
    }
    if (table) {
      vesk_bench::print_table(reporter, instructions_file.empty()
                                            ? std::map<std::string, double>{}
                                            : vesk_bench::read_instructions(instructions_file));
    }
  }
  benchmark::Shutdown();
  return 0;
}
