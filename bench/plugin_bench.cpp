// The plug-in's two per-scene paths against their floors: the message handler
// through the real scene library, and the processing step, each beside the
// least work the job allows on the same data. Allocations are counted per
// call by the program's own operator new.
//
//   vesk_bench                       Google Benchmark's own output
//   vesk_bench --vesk-table[=FILE]   one table; FILE adds instruction counts
//   vesk_bench --vesk-iterations=N   every case runs exactly N iterations
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixmath.h"
#include "scene.h"
#include "scene/callbacks.h"
#include "support/alloc_counter.h"
#include "support/bench_scenes.h"
#include "support/block_peer.h"
#include "vesk_block.h"

namespace vesk_bench {

constexpr std::size_t kObjectCounts[] = {0, 1, 16, 256, 4096};

// --- the measured calls: callgrind counts inside these only ------------------

// Ends a measured call with code of its own, so that its last call is no tail
// jump (callgrind would see the measured function left before that call).
inline void end_of_measured_call() { asm volatile("" ::: "memory"); }

__attribute__((noinline)) void measure_handler(vesk::VeskBlock& block, void* message) {
  vesk::on_message_arrived(message, &block);
  end_of_measured_call();
}

// The same scene library calls and conversions as the handler, the results
// summed and nothing stored.
__attribute__((noinline)) double measure_handler_floor(void* message) {
  scene_t* scene = scene_copy_from_area(message);
  if (scene == nullptr) return 0;
  double sum = 0;
  const void* value = nullptr;
  std::int32_t frac_bits = 0;
  std::uint64_t timestamp = 0;
  if (scene_get_prop(scene, SCENE_PROP_FRAC_BITS, &value) > 0) {
    std::memcpy(&frac_bits, value, sizeof frac_bits);
  }
  if (scene_get_prop(scene, SCENE_PROP_TIMESTAMP, &value) > 0) {
    std::memcpy(&timestamp, value, sizeof timestamp);
  }
  const double scale = fx_xtod_tab[static_cast<std::uint32_t>(frac_bits) & 31u];
  for (const scene_object_t* object = scene_next_object(scene, nullptr); object != nullptr;
       object = scene_next_object(scene, object)) {
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_VELOCITY, &value) < 0) continue;
    std::int32_t velocity[2];
    std::memcpy(velocity, value, sizeof velocity);
    sum += velocity[0] * scale + velocity[1] * scale;
    if (scene_get_obj_prop(object, SCENE_OBJ_PROP_BOUNDING_BOX, &value) < 0) continue;
    std::int16_t box[4];
    std::memcpy(box, value, sizeof box);
    sum += box[0] * scale + box[1] * scale + box[2] * scale + box[3] * scale;
  }
  scene_delete(scene);
  end_of_measured_call();
  return sum + static_cast<double>(timestamp);
}

// One processing call as the framework makes it: the event latched, the
// hook, the port reset.
__attribute__((noinline)) void measure_process(vesk::VeskBlock& block,
                                               Pelorin::EventPort& event) {
  event.mark_pending();
  event.latch();
  block.process();
  event.reset(false);
  end_of_measured_call();
}

struct ProcessFloorData {
  std::vector<vesk::ObjectVelocity> velocities;
  std::vector<vesk::ObjectBox> boxes;
  std::vector<std::array<float, 4>> out_boxes;  // made beforehand
  std::vector<float> speeds;                    // made beforehand
};

// The block's speed formula, rounding step by step.
inline float pixel_speed(const vesk::ObjectVelocity& v, double width, double height) {
  const float sx = static_cast<float>((width * v.x) * 0.5);
  const float sy = static_cast<float>((height * v.y) * 0.5);
  const double sy2 = static_cast<double>(sy) * static_cast<double>(sy);
  const double sx2 = static_cast<double>(sx) * static_cast<double>(sx);
  return static_cast<float>(std::sqrt(sy2 + sx2));
}

// One pass converting the boxes and computing the speeds into arrays made
// beforehand.
__attribute__((noinline)) void measure_process_floor(ProcessFloorData& d, double width,
                                                     double height) {
  const std::size_t boxes = d.boxes.size();
  for (std::size_t i = 0; i < boxes; ++i) {
    for (int k = 0; k < 4; ++k) d.out_boxes[i][k] = static_cast<float>(d.boxes[i].values[k]);
  }
  const std::size_t speeds = d.velocities.size();
  for (std::size_t i = 0; i < speeds; ++i) {
    d.speeds[i] = pixel_speed(d.velocities[i], width, height);
  }
}

// --- the cases ----------------------------------------------------------------

struct CountsDelta {
  AllocCounts before = thread_alloc_counts();
  void report(benchmark::State& state) const {
    const AllocCounts after = thread_alloc_counts();
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["own_allocs"] = benchmark::Counter(double(after.own - before.own), avg);
    state.counters["lib_allocs"] =
        benchmark::Counter(double(after.scene_library - before.scene_library), avg);
    state.counters["lock_allocs"] =
        benchmark::Counter(double(after.under_lock - before.under_lock), avg);
  }
};

void report_lock_holds(benchmark::State& state, const LockHolds& before) {
  const LockHolds after = lock_hold_totals();
  const double holds = double(after.count - before.count);
  state.counters["lock_ns"] =
      holds > 0 ? double(after.nanoseconds - before.nanoseconds) / holds : 0.0;
  state.counters["locks_per_call"] =
      benchmark::Counter(holds, benchmark::Counter::kAvgIterations);
}

void handler_case(benchmark::State& state, bool time_locks) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  SceneMessage message(objects);
  auto block = make_quiet_block();
  watch_mutex(vesk::VeskBlockTestPeer::scene_mutex(*block));
  measure_handler(*block, message.as_message());  // the steady state: same size before
  if (vesk::VeskBlockTestPeer::snapshot_size(*block) != objects) {
    state.SkipWithError("the handler did not take the scene");
    return;
  }
  time_lock_holds(time_locks);
  const LockHolds holds_before = lock_hold_totals();
  CountsDelta counts;
  for (auto _ : state) measure_handler(*block, message.as_message());
  counts.report(state);
  if (time_locks) report_lock_holds(state, holds_before);
  time_lock_holds(false);
  watch_mutex(nullptr);
}

void BM_handler(benchmark::State& state) { handler_case(state, false); }
void BM_handler_lock(benchmark::State& state) { handler_case(state, true); }

void BM_handler_floor(benchmark::State& state) {
  SceneMessage message(static_cast<std::size_t>(state.range(0)));
  CountsDelta counts;
  for (auto _ : state) benchmark::DoNotOptimize(measure_handler_floor(message.as_message()));
  counts.report(state);
}

void process_case(benchmark::State& state, bool time_locks) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  auto block = make_quiet_block();
  {
    SceneMessage message(objects);
    measure_handler(*block, message.as_message());
  }
  Pelorin::EventPort& event = *block->event_ports().at(0);
  watch_mutex(vesk::VeskBlockTestPeer::scene_mutex(*block));
  measure_process(*block, event);  // the steady state: same size before
  auto* speeds = static_cast<vesk::PixelVelOutPort*>(block->out_ports().at(0));
  if (speeds->value.values.size() != objects) {
    state.SkipWithError("the processing step published no speeds");
    return;
  }
  time_lock_holds(time_locks);
  const LockHolds holds_before = lock_hold_totals();
  CountsDelta counts;
  for (auto _ : state) measure_process(*block, event);
  counts.report(state);
  if (time_locks) report_lock_holds(state, holds_before);
  time_lock_holds(false);
  watch_mutex(nullptr);
}

void BM_process(benchmark::State& state) { process_case(state, false); }
void BM_process_lock(benchmark::State& state) { process_case(state, true); }

void BM_process_floor(benchmark::State& state) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  ProcessFloorData data;
  {
    auto block = make_quiet_block();
    SceneMessage message(objects);
    measure_handler(*block, message.as_message());
    data.velocities = vesk::VeskBlockTestPeer::velocities(*block);
    data.boxes = vesk::VeskBlockTestPeer::boxes(*block);
  }
  data.out_boxes.resize(data.boxes.size());
  data.speeds.resize(data.velocities.size());
  CountsDelta counts;
  for (auto _ : state) {
    measure_process_floor(data, 640.0, 480.0);
    benchmark::ClobberMemory();
  }
  counts.report(state);
}

// The processing step's allocations in the one call where the snapshot grows
// from 0 to `objects` on a fresh block.
std::uint64_t growth_allocations(std::size_t objects) {
  auto block = make_quiet_block();
  Pelorin::EventPort& event = *block->event_ports().at(0);
  SceneMessage empty(0);
  measure_handler(*block, empty.as_message());
  measure_process(*block, event);
  SceneMessage full(objects);
  measure_handler(*block, full.as_message());
  const AllocCounts before = thread_alloc_counts();
  measure_process(*block, event);
  return thread_alloc_counts().own - before.own;
}

// --- the table -----------------------------------------------------------------

struct Result {
  double ns = 0;
  std::map<std::string, double> counters;
};

class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    bool repeated = false;
    for (const Run& run : runs) repeated = repeated || run.run_type == Run::RT_Aggregate;
    for (const Run& run : runs) {
      // With repetitions, the median stands for the case; without, the run.
      if (repeated && (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")) {
        continue;
      }
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(),
                     run.error_message.c_str());
        continue;
      }
      Result& r = results[run.run_name.function_name + "/" + run.run_name.args];
      r.ns = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
    }
  }
  std::map<std::string, Result> results;
};

// Lines "name instructions_per_call", from bench/run --callgrind.
std::map<std::string, double> read_instructions(const std::string& path) {
  std::map<std::string, double> counts;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) counts[name] = value;
  return counts;
}

std::string cell(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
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
  std::printf(
      "| case | objects | ns/call | floor ns | ratio | own allocs/call | scene lib "
      "allocs/call | allocs under lock | lock held ns | instr/call | floor instr | instr "
      "ratio | instr under lock |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const char* kind : {"handler", "process"}) {
    for (std::size_t objects : kObjectCounts) {
      const std::string n = std::to_string(objects);
      const std::string name = std::string("BM_") + kind + "/" + n;
      const std::string floor = std::string("BM_") + kind + "_floor/" + n;
      const std::string lock = std::string("BM_") + kind + "_lock/" + n;
      const Result* r = find(name);
      const Result* f = find(floor);
      const Result* l = find(lock);
      if (r == nullptr) continue;
      const double floor_ns = f ? f->ns : NAN;
      const auto counter = [](const Result* res, const char* key) {
        if (res == nullptr) return double(NAN);
        const auto it = res->counters.find(key);
        return it == res->counters.end() ? double(NAN) : it->second;
      };
      const double i_call = instr(name);
      const double i_floor = instr(floor);
      std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", kind,
                  objects, cell(r->ns, "%.1f").c_str(), cell(floor_ns, "%.1f").c_str(),
                  cell(r->ns / floor_ns, "%.2f").c_str(),
                  cell(counter(r, "own_allocs"), "%.2f").c_str(),
                  cell(counter(r, "lib_allocs"), "%.2f").c_str(),
                  cell(counter(r, "lock_allocs"), "%.2f").c_str(),
                  cell(counter(l, "lock_ns"), "%.1f").c_str(), cell(i_call, "%.0f").c_str(),
                  cell(i_floor, "%.0f").c_str(), cell(i_call / i_floor, "%.2f").c_str(),
                  cell(instr(name + "#lock"), "%.0f").c_str());
    }
  }
  std::printf("\nprocessing step, first call after the snapshot grows from 0 objects "
              "(own allocations; out_boxes, speeds, kept velocity copy):");
  for (std::size_t objects : kObjectCounts) {
    if (objects == 0) continue;
    std::printf(" %zu: %llu;", objects,
                static_cast<unsigned long long>(growth_allocations(objects)));
  }
  std::printf("\n");
}

void register_cases(long iterations) {
  using Case = void (*)(benchmark::State&);
  const std::pair<const char*, Case> cases[] = {
      {"BM_handler", BM_handler},           {"BM_handler_floor", BM_handler_floor},
      {"BM_handler_lock", BM_handler_lock}, {"BM_process", BM_process},
      {"BM_process_floor", BM_process_floor}, {"BM_process_lock", BM_process_lock},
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
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  vesk_bench::register_cases(iterations);
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;
  if (!table) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    vesk_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vesk_bench::print_table(reporter, instructions_file.empty()
                                          ? std::map<std::string, double>{}
                                          : vesk_bench::read_instructions(instructions_file));
  }
  benchmark::Shutdown();
  return 0;
}
