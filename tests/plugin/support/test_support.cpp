/*
 * Builds a block's configuration as text under four keys, the numbers in decimal and the flag as
 * "true" or "false", the form in which the framework's set_value takes them.
 */
#include "support/test_support.h"

#include "pelorin/host.h"

namespace vesk {

Pelorin::BlockConfiguration block_config(int width, int height, int channel,
                                         bool debug_box) {
  Pelorin::BlockConfiguration config;
  Pelorin::set_value(config, "width", std::to_string(width));
  Pelorin::set_value(config, "height", std::to_string(height));
  Pelorin::set_value(config, "channel_num", std::to_string(channel));
  Pelorin::set_value(config, "debug_box", debug_box ? "true" : "false");
  return config;
}

}  // namespace vesk
