/*
 * Runs blocks on a thread of its own, one after another, and checks what each publishes. Each pass
 * of the driving loop may deliver an exposure text, latches the ports, calls process() if
 * something arrived, compares the outputs with what the switch state calls for, and resets the
 * ports. Findings go into counters and fault texts that the owner's thread reads as copies under
 * one mutex. Stopping and keeping a block are requested through atomic flags that the loop polls,
 * while a condition variable reports back when a block is kept or a watched scene appears.
 */
#include "block_driver.h"

#include <time.h>

#include <array>
#include <cmath>
#include <exception>
#include <random>
#include <sstream>

#include "pelorin/host.h"
#include "vesk/payloads.h"

namespace vesk_stress {

namespace {

// Bounds only the stored texts: the fault counter goes on rising after the twentieth.
constexpr std::size_t kFaultsKept = 20;
// Boxes come in the frame's normalised coordinates; anything far outside
// them is storage that is not a box.
constexpr float kLargestBoxValue = 2.0f;

// Texts that switch the outputs, with "on" the most common, and near misses
// that must switch them off.
const std::array<const char*, 9> kExposureTexts = {"on", "on", "on", "off", "", "On",
                                                   "on\n", "onn", "o"};

// The match is exact, so "On", "on\n" and the empty text all count as off.
bool is_on(const std::string& text) { return text == "on"; }

// Borrowed pointers into one block, to be used only while that block lives.
struct BlockPorts {
  std::vector<Pelorin::EventPort*> events;
  std::vector<Pelorin::InPortProvider*> inputs;
  Pelorin::InPortProvider* exposure = nullptr;
  Pelorin::OutPortInternal* speeds = nullptr;
  Pelorin::OutPortInternal* boxes = nullptr;
};

// A named port that is not found stays null, and drive() checks for that before it uses any of
// them.
BlockPorts find_ports(const Pelorin::Block& block) {
  BlockPorts ports;
  ports.events = Pelorin::event_ports(block);
  ports.inputs = Pelorin::in_ports(block);
  for (Pelorin::InPortProvider* port : Pelorin::in_ports(block)) {
    if (Pelorin::port_name(*port) == vesk::kExposurePortName) ports.exposure = port;
  }
  for (Pelorin::OutPortInternal* port : Pelorin::out_ports(block)) {
    if (Pelorin::port_name(*port) == vesk::kPixelVelPortName) ports.speeds = port;
    if (Pelorin::port_name(*port) == vesk::kBoundingBoxPortName) ports.boxes = port;
  }
  return ports;
}

// The port holds an untyped pointer, so the cast relies on the port having been picked by its
// name. The result is null when the port has no value.
const pixel_vel* speeds_of(const BlockPorts& ports) {
  return static_cast<const pixel_vel*>(ports.speeds->value_ptr);
}

const bounding_box* boxes_of(const BlockPorts& ports) {
  return static_cast<const bounding_box*>(ports.boxes->value_ptr);
}

// What is wrong with a publication of a scene; empty when it is whole.
std::string check_scene(const BlockPorts& ports, std::size_t objects) {
  const pixel_vel* speeds = speeds_of(ports);
  const bounding_box* boxes = boxes_of(ports);
  if (speeds == nullptr || boxes == nullptr) return "a published port has no value";
  std::ostringstream problem;
  if (speeds->values.size() != objects || boxes->count != objects) {
    problem << speeds->values.size() << " speeds and " << boxes->count << " boxes, not "
            << objects;
    return problem.str();
  }
  // This holds for scenes of zero objects too: a null storage pointer belongs to the cleared state
  // alone.
  if (boxes->boxes == nullptr) return "boxes published without storage";
  for (std::size_t i = 0; i < objects; ++i) {
    const float speed = speeds->values[i];
    // The finiteness test is needed beside the sign test, because NaN < 0 is false.
    if (!std::isfinite(speed) || speed < 0.0f) {
      problem << "speed " << i << " is " << speed;
      return problem.str();
    }
    for (const float value : boxes->boxes[i]) {
      if (!std::isfinite(value) || std::fabs(value) > kLargestBoxValue) {
        problem << "box " << i << " holds " << value;
        return problem.str();
      }
    }
  }
  return {};
}

// Cleared means more than zero counts: the box storage pointer has to be null as well.
std::string check_cleared(const BlockPorts& ports) {
  const pixel_vel* speeds = speeds_of(ports);
  const bounding_box* boxes = boxes_of(ports);
  if (speeds == nullptr || boxes == nullptr) return "a cleared port has no value";
  if (!speeds->values.empty() || boxes->count != 0 || boxes->boxes != nullptr) {
    std::ostringstream problem;
    problem << "switched off, yet " << speeds->values.size() << " speeds and " << boxes->count
            << " boxes";
    return problem.str();
  }
  return {};
}

}  // namespace

// Wall-clock time, comparable with scene timestamps on the same clock. The nanoseconds are
// truncated: 12 s and 345678999 ns give 12345678.
std::uint64_t epoch_microseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000);
}

// The thread starts inside the initialiser list, so run() may already be working before the
// constructor returns.
BlockDriver::BlockDriver(const PluginHost& host, DriverPlan plan)
    : host_(host), plan_(std::move(plan)), thread_([this] { run(); }) {}

BlockDriver::~BlockDriver() { stop(); }

// Nothing lowers this flag again, so the block being driven then stays until stop().
void BlockDriver::keep_block() { keep_.store(true); }

// True means the loop has taken up the request and is about to deliver "on"; false means patience
// ran out first.
bool BlockDriver::wait_until_block_kept(std::chrono::seconds patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, patience, [&] { return block_kept_; });
}

// Can be called repeatedly, since a joined thread is no longer joinable. It blocks until the
// current pass ends and the block is destroyed.
void BlockDriver::stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

// Only publications made after this call count, and there is room for one watch at a time. The
// result is empty when patience runs out.
std::optional<Clock::time_point> BlockDriver::wait_for_scene_stamped_from(
    std::uint64_t epoch_us, std::chrono::seconds patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  watched_epoch_us_ = epoch_us;
  watched_seen_at_.reset();
  changed_.wait_for(lock, patience, [&] { return watched_seen_at_.has_value(); });
  const auto seen = watched_seen_at_;
  watched_epoch_us_.reset();
  return seen;
}

DriverCounts BlockDriver::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

std::vector<std::string> BlockDriver::faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

std::string BlockDriver::fault_report() const {
  std::string report;
  for (const std::string& fault : faults()) report += "\n  " + fault;
  return report;
}

// Takes the mutex, which is not recursive, so no caller may hold it.
void BlockDriver::fault(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.faults;
  if (faults_.size() < kFaultsKept) {
    faults_.push_back("channel " + std::to_string(plan_.block.channel) + ", block " +
                      std::to_string(counts_.blocks_made) + ": " + what);
  }
}

// The time is read before locking, so that waiting for the mutex does not delay it. Only the first
// scene at or past the watched time is recorded.
void BlockDriver::published_scene(std::uint64_t timestamp) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.scene_publications;
  if (watched_epoch_us_ && !watched_seen_at_ && timestamp >= *watched_epoch_us_) {
    watched_seen_at_ = now;
    changed_.notify_all();
  }
}

void BlockDriver::run() noexcept {
  std::mt19937_64 random(plan_.seed);
  std::uniform_int_distribution<long long> life(plan_.shortest_life.count(),
                                                plan_.longest_life.count());
  std::uint64_t generation = 0;
  while (!stop_.load()) {
    std::unique_ptr<Pelorin::Block> block;
    try {
      block = host_.make_block("vesk-" + std::to_string(plan_.block.channel) + "-" +
                                   std::to_string(generation++),
                               plan_.block);
    } catch (const std::exception& e) {
      // A failed construction ends the thread, whereas an exception while driving ends only that
      // block's life.
      fault(std::string("construction failed: ") + e.what());
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counts_.blocks_made;
    }
    // A longest life of zero means the block lives until stop().
    const auto end_of_life = plan_.longest_life.count() == 0
                                 ? Clock::time_point::max()
                                 : Clock::now() + std::chrono::milliseconds(life(random));
    try {
      drive(*block, end_of_life);
    } catch (const std::exception& e) {
      fault(std::string("processing threw: ") + e.what());
    }
    const auto destruction_began = Clock::now();
    // Destroyed explicitly, so that the time it takes can be measured.
    block.reset();
    const auto destruction = Clock::now() - destruction_began;
    std::lock_guard<std::mutex> lock(mutex_);
    if (destruction > counts_.longest_destruction) counts_.longest_destruction = destruction;
  }
}

void BlockDriver::drive(Pelorin::Block& block, Clock::time_point end_of_life) {
  const BlockPorts ports = find_ports(block);
  if (ports.exposure == nullptr || ports.speeds == nullptr || ports.boxes == nullptr) {
    fault("the block lacks one of its ports");
    return;
  }
  // The construction publishes empty boxes (no debug box is configured).
  if (!ports.boxes->updated || boxes_of(ports) == nullptr || boxes_of(ports)->count != 0) {
    fault("construction did not publish empty boxes");
  }
  // Lowered so that the construction's own publication is not credited to the first process()
  // call.
  ports.boxes->updated = false;
  ports.speeds->updated = false;

  // Mixing in the end of life varies the texts from block to block; with an unlimited life the
  // sequence depends on the seed alone.
  std::mt19937_64 random(plan_.seed ^ static_cast<std::uint64_t>(end_of_life.time_since_epoch().count()));
  std::uniform_int_distribution<std::size_t> pick_text(0, kExposureTexts.size() - 1);
  // Gaps average text_every: 100 gives gaps from 0 to 200.
  std::uniform_int_distribution<long long> text_gap(0, 2 * plan_.text_every.count());
  auto next_text = Clock::now() + std::chrono::milliseconds(text_gap(random));
  bool outputs_on = true;
  bool kept_on = false;
  std::optional<std::uint64_t> last_timestamp;
  // The in-port's value points here while the block may read it.
  std::string text;
  string_type text_value{nullptr, 0};

  while (!stop_.load()) {
    // Read once per pass, so that the decisions below agree with each other.
    const bool keep = keep_.load();
    if (!keep && Clock::now() >= end_of_life) return;
    bool deliver = false;
    // A kept block gets one final "on" and no random texts after it, so its outputs stay on.
    if (keep && !kept_on) {
      text = "on";
      deliver = kept_on = true;
      std::lock_guard<std::mutex> lock(mutex_);
      block_kept_ = true;
      changed_.notify_all();
    } else if (!keep && plan_.text_every.count() != 0 && Clock::now() >= next_text) {
      text = kExposureTexts[pick_text(random)];
      next_text = Clock::now() + std::chrono::milliseconds(text_gap(random));
      deliver = true;
    }
    if (deliver) {
      // The value must be in place before the port is marked pending, and text must not change
      // until process() has returned.
      text_value.data = text.data();
      text_value.size = static_cast<std::uint32_t>(text.size());
      ports.exposure->value_ptr = &text_value;
      Pelorin::mark_pending(*ports.exposure);
    }

    bool scene_event = false;
    // latch() stands first so that short-circuiting cannot skip it: every event port is latched
    // even after one has fired.
    for (Pelorin::EventPort* port : ports.events) scene_event = Pelorin::latch(*port) || scene_event;
    bool text_arrived = false;
    for (Pelorin::InPortProvider* port : ports.inputs) {
      const bool latched = Pelorin::latch(*port);
      if (port == ports.exposure) text_arrived = latched;
    }
    if (!scene_event && !text_arrived) {
      // The wait is limited because stop, keep, the end of life and the next text are noticed only
      // by looping.
      Pelorin::trigger_signal(block).wait_for(5);
      continue;
    }

    block.process();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counts_.processing_calls;
      if (text_arrived) ++counts_.texts;
    }
    // Copied and lowered at once, so that each pass judges only its own publications.
    const bool speeds_published = ports.speeds->updated;
    const bool boxes_published = ports.boxes->updated;
    ports.speeds->updated = false;
    ports.boxes->updated = false;
    // An off text must publish a cleared pair even when the outputs were already off, and even if
    // a scene event was latched in the same pass.
    if (text_arrived && !is_on(text)) {
      outputs_on = false;
      if (!speeds_published || !boxes_published) {
        fault("the text \"" + text + "\" did not clear both outputs");
      } else if (const std::string problem = check_cleared(ports); !problem.empty()) {
        fault(problem);
      }
    } else {
      if (text_arrived) outputs_on = true;
      // Turning on publishes nothing by itself; a scene event has to be latched in the same pass.
      const bool expected = outputs_on && scene_event;
      if (speeds_published != expected || boxes_published != expected) {
        std::ostringstream what;
        what << "outputs " << (outputs_on ? "on" : "off") << ", scene event "
             << (scene_event ? "latched" : "not latched") << ", yet speeds "
             << (speeds_published ? "published" : "not published") << " and boxes "
             << (boxes_published ? "published" : "not published");
        fault(what.str());
      } else if (expected) {
        if (const std::string problem = check_scene(ports, plan_.objects); !problem.empty()) {
          fault(problem);
        } else {
          const std::uint64_t timestamp = speeds_of(ports)->timestamp;
          // Equal timestamps pass; only going backwards within one block's life is a fault.
          if (last_timestamp && timestamp < *last_timestamp) {
            fault("timestamp " + std::to_string(timestamp) + " after " +
                  std::to_string(*last_timestamp));
          }
          last_timestamp = timestamp;
          published_scene(timestamp);
        }
      }
    }
    for (Pelorin::EventPort* port : ports.events) port->reset(false);
    for (Pelorin::InPortProvider* port : ports.inputs) port->reset(false);
  }
}

}  // namespace vesk_stress
