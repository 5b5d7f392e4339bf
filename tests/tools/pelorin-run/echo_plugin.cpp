// A block library for testing pelorin-run's mechanics: EchoBlock publishes
// what each processing call received, so a test can see calls, their order
// and the host's formatting. QuietBlock has no ports at all.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "payloads.h"
#include "pelorin/pelorin.h"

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

  bool process() override {
    ++calls_;
    if (text_->is_triggered()) {
      const auto* value = static_cast<const string_type*>(text_->value_ptr);
      on_text(std::string(value->data, value->size));
    }
    if (tick_->is_triggered()) {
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
      firer_ = std::thread([this, times] {
        for (int i = 0; i < times; ++i) tick_->fire();
      });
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
  std::thread firer_;
};

class QuietBlock : public Pelorin::Block {
 public:
  using Pelorin::Block::Block;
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
