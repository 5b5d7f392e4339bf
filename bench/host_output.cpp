/*
 * Times the writing of one block's two out-ports as text to /dev/null. Each case fills a block
 * once through the handler and the processing step, then writes those same values again in every
 * iteration, so neither step is part of the measured time.
 */
#include "host_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "payload_table.h"
#include "pelorin/host.h"
#include "publication_writer.h"
#include "support/bench_scenes.h"
#include "support/measured_calls.h"

namespace vesk_bench {

namespace {

// Marks both out-ports published, as each processed scene does, and writes
// them as the host does after every processing call.
inline void publish_and_write(pelorin_run::PublicationWriter& writer, Pelorin::Block& block) {
  for (Pelorin::OutPortInternal* port : Pelorin::out_ports(block)) port->updated = true;
  writer.write_updated("vesk", block, false);
}

VESK_BENCH_UNFOLDED void measure_host_output(pelorin_run::PublicationWriter& writer,
                                             Pelorin::Block& block) {
  publish_and_write(writer, block);
  asm volatile("" ::: "memory");
}

VESK_BENCH_UNFOLDED void warm_up_host_output(pelorin_run::PublicationWriter& writer,
                                             Pelorin::Block& block) {
  publish_and_write(writer, block);
  asm volatile("" ::: "memory");
}

void BM_host_output(benchmark::State& state, long warm_up_calls) {
  const auto objects = static_cast<std::size_t>(state.range(0));
  auto block = make_quiet_block();
  {
    SceneMessage message(objects);
    warm_up_handler(*block, message.as_message());
  }
  // Has to follow the handler call, whose scene it turns into the port values written below.
  warm_up_process(*block, *Pelorin::event_ports(*block).at(0));
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  {
    // This scope destroys the writer before its descriptor is closed.
    const pelorin_run::PayloadTable payloads;
    pelorin_run::PublicationWriter writer(null_fd, nullptr, payloads);
    for (long i = 0; i < warm_up_calls; ++i) warm_up_host_output(writer, *block);
    for (auto _ : state) measure_host_output(writer, *block);
  }
  ::close(null_fd);
  // A plain counter, not divided by iterations: 64 objects give 5 * 64 = 320.
  state.counters["floats"] = static_cast<double>(host_output_floats(objects));
}

}  // namespace

void register_host_output_cases(long iterations, long warm_up_calls) {
  // Keep these counts equal to kObjectCounts in plugin_bench.cpp: print_table looks results up as
  // "BM_host_output/64" and drops the row of a count it cannot find.
  for (long objects : {0L, 1L, 16L, 64L, 256L, 4096L}) {
    auto* b = benchmark::RegisterBenchmark("BM_host_output", BM_host_output, warm_up_calls)
                  ->Arg(objects);
    // With 0, Google Benchmark picks the iteration count itself.
    if (iterations > 0) b->Iterations(iterations);
  }
}

}  // namespace vesk_bench
