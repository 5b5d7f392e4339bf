// Construction and destruction of a VeskBlock. The work in between lives in
// scene/ (connection, scene intake) and output/ (the processing step).
#include "vesk_block.h"

#include <memory>
#include <utility>

// The block writes the payloads that others read by layout.
#include "vesk/payload_layout.h"

namespace vesk {

VeskBlock::VeskBlock(std::string name,
                     const Pelorin::BlockConfiguration& configuration)
    : Pelorin::Block(std::move(name), configuration),
      scene_event(make_eventport(kEventPortName)),
      subscriber(nullptr),
      stop_requested(false),
      width(0),
      height(0),
      channel_num(0),
      exposure_enabled(true),
      // Framework headers may return the port as the base it was handed over
      // as or as its own type; the cast is right for both.
      exposure_in(static_cast<ExposureInPort*>(
          add_inport(std::make_unique<ExposureInPort>(
              kExposurePortName, Pelorin::Datatype(kExposureDatatype), true)))),
      pixel_vel_out(static_cast<PixelVelOutPort*>(
          add_outport(std::make_unique<PixelVelOutPort>(
              kPixelVelPortName, Pelorin::Datatype(kPixelVelDatatype))))),
      bounding_box_out(static_cast<BoundingBoxOutPort*>(
          add_outport(std::make_unique<BoundingBoxOutPort>(
              kBoundingBoxPortName, Pelorin::Datatype(kBoundingBoxDatatype))))),
      scene_timestamp(0) {
  // Switching the outputs off before any scene publishes this timestamp, so
  // it must not be indeterminate.
  pixel_vel_out->value.timestamp = 0;

  width = configuration.getInt("width");
  height = configuration.getInt("height");
  channel_num = configuration.getInt("channel_num");

  start_connect_task();

  // From here on the task runs on its own thread; a failure must end it
  // before the members it uses go away.
  try {
    if (configuration.getBool("debug_box")) {
      out_boxes.push_back({-0.5f, -0.5f, 1.0f, 1.0f});
    }
  } catch (...) {
    stop_connection();
    throw;
  }

  publish_boxes(out_boxes.size());
}

// The connection goes first: once it has stopped, neither the task nor a
// callback of the library can reach the members released after it. The ports
// go with the base.
VeskBlock::~VeskBlock() { stop_connection(); }

}  // namespace vesk
