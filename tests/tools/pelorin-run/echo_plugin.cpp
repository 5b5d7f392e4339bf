// A block library for testing pelorin-run's mechanics: EchoBlock publishes
// what each processing call received, so a test can see calls, their order
// and the host's formatting; a call for its event publishes the number of the
// firing it took. QuietBlock has no ports at all; it logs its destruction.
// With ECHO_PLUGIN_FACTORY_GATE naming a FIFO, making an EchoBlock waits
// until the FIFO's writer closes it: a factory that takes as long as a test
// wants.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pelorin/pelorin.h"
#include "vesk/payloads.h"

namespace {

class EchoBlock : public Pelorin::Block {
 public:
  EchoBlock(std::string name, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block(std::move(name), configuration),
        tick_(make_eventport("tick")),
        text_(static_cast<vesk::ExposureInPort*>(add_inport(std::make_unique<vesk::ExposureInPort>(
            "text", Pelorin::Datatype(vesk::kExposureDatatype), true)))),
        speeds_(static_cast<vesk::PixelVelOutPort*>(add_outport(std::make_unique<vesk::PixelVelOutPort>(
            vesk::kPixelVelPortName, Pelorin::Datatype(vesk::kPixelVelDatatype))))),
        boxes_out_(static_cast<vesk::BoundingBoxOutPort*>(add_outport(std::make_unique<vesk::BoundingBoxOutPort>(
            vesk::kBoundingBoxPortName, Pelorin::Datatype(vesk::kBoundingBoxDatatype))))) {
    wait_at_gate();
    const std::int32_t count = configuration.getInt("boxes");
    for (std::int32_t i = 0; i < count; ++i) {
      boxes_.push_back({-0.5f + 0.25f * static_cast<float>(i), -0.5f, 1.0f, 1.0f});
    }
    speeds_->value.timestamp = 0;
    publish_boxes();
  }

  ~EchoBlock() override {
    if (firer_.joinable()) firer_.join();
    logger(1, "%s", "EchoBlock destroyed");
  }

  static void wait_at_gate() {
    const char* gate = std::getenv("ECHO_PLUGIN_FACTORY_GATE");
    if (gate == nullptr) return;
    const int fd = ::open(gate, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the factory's gate");
    char byte = 0;
    while (::read(fd, &byte, 1) > 0) {
    }
    ::close(fd);
  }

  bool process() override {
    ++calls_;
    if (text_->is_triggered()) {
      const auto* value = static_cast<const string_type*>(text_->value_ptr);
      on_text(std::string(value->data, value->size));
    }
    if (tick_->is_triggered()) {
      speeds_->value.values = {static_cast<float>(take_firing())};
      speeds_->value.timestamp = calls_;
      speeds_->value_ptr = &speeds_->value;
      speeds_->updated = true;
      boxes_.clear();
      publish_boxes();
    }
    return true;
  }

 private:
  void on_text(const std::string& text) {
    if (text == "throw") throw std::runtime_error("echo block was told to throw");
    if (text == "log") {
      logger(1, "%s", "50% \"quoted\"\nline\x01");
      return;
    }
    if (text.rfind("fire ", 0) == 0) {
      const int times = std::atoi(text.c_str() + 5);
      if (firer_.joinable()) firer_.join();
      firer_ = std::thread([this, times] { fire_during_calls(times); });
      return;
    }
    std::vector<float> values;
    if (text == "floats") {
      values = {0.1f,
                std::numeric_limits<float>::quiet_NaN(),
                std::numeric_limits<float>::infinity(),
                -std::numeric_limits<float>::infinity(),
                200.0f,
                std::numeric_limits<float>::denorm_min(),
                std::numeric_limits<float>::max(),
                -0.0f,
                1.0f / 3.0f};
    } else {
      for (const char c : text) values.push_back(static_cast<unsigned char>(c));
    }
    speeds_->value.values = std::move(values);
    speeds_->value.timestamp = calls_;
    speeds_->value_ptr = &speeds_->value;
    speeds_->updated = true;
  }

  // Fires `times` times, each next firing while the processing call that took
  // the one before still runs, so that the host must keep it for the call
  // after. Every wait is bounded: a host that loses a firing only makes the
  // numbers a test sees go wrong.
  void fire_during_calls(int times) {
    {
      std::lock_guard<std::mutex> lock(firing_mutex_);
      firings_ = times;
    }
    for (int i = 1; i <= times; ++i) {
      {
        std::lock_guard<std::mutex> lock(firing_mutex_);
        firing_ = i;
      }
      tick_->fire();
      std::unique_lock<std::mutex> lock(firing_mutex_);
      fired_ = i;
      firing_changed_.notify_all();
      firing_changed_.wait_for(lock, kFiringPatience, [&] { return seen_ >= i; });
    }
  }

  // In an event call: the number of the firing it took, returned once the
  // next one (if any) came while this call runs.
  int take_firing() {
    std::unique_lock<std::mutex> lock(firing_mutex_);
    seen_ = firing_;
    firing_changed_.notify_all();
    firing_changed_.wait_for(lock, kFiringPatience,
                             [&] { return fired_ > seen_ || seen_ >= firings_; });
    return seen_;
  }

  void publish_boxes() {
    boxes_out_->value.count = static_cast<std::uint32_t>(boxes_.size());
    boxes_out_->value.boxes = boxes_.empty() ? nullptr : boxes_.data();
    boxes_out_->value_ptr = &boxes_out_->value;
    boxes_out_->updated = true;
  }

  Pelorin::EventPort* tick_;
  vesk::ExposureInPort* text_;
  vesk::PixelVelOutPort* speeds_;
  vesk::BoundingBoxOutPort* boxes_out_;
  std::vector<std::array<float, 4>> boxes_;
  std::uint64_t calls_ = 0;
  static constexpr std::chrono::seconds kFiringPatience{30};
  // Guards the firing handshake between `firer_` and the processing calls.
  std::mutex firing_mutex_;
  std::condition_variable firing_changed_;
  int firings_ = 0;  // asked for
  int firing_ = 0;   // the latest one, counted before it fires
  int fired_ = 0;    // the latest one whose fire() returned
  int seen_ = 0;     // the latest an event call took
  std::thread firer_;
};

class QuietBlock : public Pelorin::Block {
 public:
  using Pelorin::Block::Block;
  // So that a graph's order of destruction can be seen beside the echo's.
  ~QuietBlock() override { logger(1, "%s", "QuietBlock destroyed"); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int lib_register_cpp(
    Pelorin::IRegistry* registry) {
  if (std::getenv("ECHO_PLUGIN_REGISTER_THROWS") != nullptr) {
    throw std::runtime_error("echo plugin registration refused");
  }
  registry->register_block<EchoBlock>("EchoBlock");
  registry->register_block<QuietBlock>("QuietBlock");
  return 0;
}
