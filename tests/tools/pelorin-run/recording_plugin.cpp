// A block library of downstream blocks for testing what pelorin-run shows
// and delivers:
//   - RecordBlock reads the VeskBlock's two outputs ("speeds", "boxes") and
//     publishes on its text port "seen" what each processing call received,
//     so a test compares it with what the publisher's lines say. With
//     `gated` true, its construction waits until a writer has opened the
//     FIFO RECORD_BLOCK_GATE names and closed it again: a test holds the
//     graph's first pass back until then.
//   - MixedBlock publishes, for each decimal number N on its text in-port, a
//     payload of mixed fields and arrays ("mixed"), the text itself
//     ("said") and a payload of a datatype no graph declares ("secret").
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "mixed_payload.h"
#include "vesk/payloads.h"
#include "pelorin/pelorin.h"

namespace {

using TextOutPort = Pelorin::OutPort<string_type>;
using TextInPort = Pelorin::InPort<string_type>;

// A float as text that reads back as exactly that float.
std::string exact(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

class RecordBlock : public Pelorin::Block {
 public:
  RecordBlock(std::string name, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block(std::move(name), configuration),
        speeds_(static_cast<Pelorin::InPort<pixel_vel>*>(add_inport(
            std::make_unique<Pelorin::InPort<pixel_vel>>(
                "speeds", Pelorin::Datatype(vesk::kPixelVelDatatype), true)))),
        boxes_(static_cast<Pelorin::InPort<bounding_box>*>(add_inport(
            std::make_unique<Pelorin::InPort<bounding_box>>(
                "boxes", Pelorin::Datatype(vesk::kBoundingBoxDatatype), true)))),
        seen_(static_cast<TextOutPort*>(add_outport(
            std::make_unique<TextOutPort>("seen", Pelorin::Datatype(vesk::kExposureDatatype))))) {
    if (configuration.getBool("gated")) pass_gate(std::getenv("RECORD_BLOCK_GATE"));
  }

  bool process() override {
    text_.clear();
    if (speeds_->is_triggered()) {
      const auto& value = *static_cast<const pixel_vel*>(speeds_->value_ptr);
      text_ += "speeds " + std::to_string(value.timestamp);
      for (const float speed : value.values) text_ += " " + exact(speed);
    }
    if (boxes_->is_triggered()) {
      const auto& value = *static_cast<const bounding_box*>(boxes_->value_ptr);
      if (!text_.empty()) text_ += "; ";
      text_ += "boxes " + std::to_string(value.count);
      for (std::uint32_t i = 0; i < value.count && value.boxes != nullptr; ++i) {
        for (const float coordinate : value.boxes[i]) text_ += " " + exact(coordinate);
      }
    }
    seen_->value = string_type{text_.data(), static_cast<std::uint32_t>(text_.size())};
    seen_->value_ptr = &seen_->value;
    seen_->updated = true;
    return true;
  }

 private:
  // Opening a FIFO for reading waits for its writer; reading to the end
  // waits until the writer has closed it.
  static void pass_gate(const char* path) {
    if (path == nullptr) throw std::invalid_argument("RECORD_BLOCK_GATE is not set");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::invalid_argument(std::string("cannot open the gate ") + path);
    char byte;
    while (::read(fd, &byte, 1) > 0) {
    }
    ::close(fd);
  }

  Pelorin::InPort<pixel_vel>* speeds_;
  Pelorin::InPort<bounding_box>* boxes_;
  TextOutPort* seen_;
  std::string text_;
};

using mixed = pelorin_run_test::MixedPayload;

struct secret {
  std::uint32_t hidden;
};

class MixedBlock : public Pelorin::Block {
 public:
  MixedBlock(std::string name, const Pelorin::BlockConfiguration& configuration)
      : Pelorin::Block(std::move(name), configuration),
        text_(static_cast<TextInPort*>(add_inport(std::make_unique<TextInPort>(
            "text", Pelorin::Datatype(vesk::kExposureDatatype), true)))),
        mixed_(static_cast<Pelorin::OutPort<mixed>*>(add_outport(
            std::make_unique<Pelorin::OutPort<mixed>>("mixed",
                                                      Pelorin::Datatype("/prefix/test.u/mixed"))))),
        said_(static_cast<TextOutPort*>(add_outport(
            std::make_unique<TextOutPort>("said", Pelorin::Datatype(vesk::kExposureDatatype))))),
        secret_(static_cast<Pelorin::OutPort<secret>*>(add_outport(
            std::make_unique<Pelorin::OutPort<secret>>(
                "secret", Pelorin::Datatype("/prefix/test.u/undeclared"))))) {}

  bool process() override {
    if (!text_->is_triggered()) return true;
    const auto& text = *static_cast<const string_type*>(text_->value_ptr);
    said_text_.assign(text.data, text.size);
    const int n = std::atoi(said_text_.c_str());
    mixed& value = mixed_->value;
    value.flag = n % 2 == 1;
    value.small = static_cast<std::int8_t>(-n);
    value.big = (std::uint64_t{1} << 63) + static_cast<std::uint64_t>(n);
    value.triple[0] = 0.25f * static_cast<float>(n);
    value.triple[1] = -static_cast<float>(n);
    value.triple[2] = 0.1f;
    value.pair[0] = static_cast<std::int16_t>(-32768 + n);
    value.pair[1] = static_cast<std::int16_t>(n);
    value.ratio = n / 10.0;
    value.tail = static_cast<std::uint8_t>(255 - n);
    mixed_->value_ptr = &mixed_->value;
    mixed_->updated = true;
    said_->value = string_type{said_text_.data(), static_cast<std::uint32_t>(said_text_.size())};
    said_->value_ptr = &said_->value;
    said_->updated = true;
    secret_->value.hidden = static_cast<std::uint32_t>(n);
    secret_->value_ptr = &secret_->value;
    secret_->updated = true;
    return true;
  }

 private:
  TextInPort* text_;
  Pelorin::OutPort<mixed>* mixed_;
  TextOutPort* said_;
  Pelorin::OutPort<secret>* secret_;
  std::string said_text_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int lib_register_cpp(
    Pelorin::IRegistry* registry) {
  registry->register_block<RecordBlock>("RecordBlock");
  registry->register_block<MixedBlock>("MixedBlock");
  return 0;
}
