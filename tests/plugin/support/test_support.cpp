#include "support/test_support.h"

namespace vesk {

Pelorin::BlockConfiguration block_config(int width, int height, int channel,
                                         bool debug_box) {
  Pelorin::BlockConfiguration config;
  config.set("width", std::to_string(width));
  config.set("height", std::to_string(height));
  config.set("channel_num", std::to_string(channel));
  config.set("debug_box", debug_box ? "true" : "false");
  return config;
}

}  // namespace vesk
