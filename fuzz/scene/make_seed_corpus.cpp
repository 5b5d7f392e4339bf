// Writes a few small scenes from the encoder into the folder given, as seeds
// for fuzz_scene_copy.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scene/scene_writer.h"

using scene_writer::Object;
using scene_writer::Scene;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Each name becomes a file name, so a duplicate would overwrite the earlier seed. With 15
  // fraction bits, 1 << 14 stands for 16384 / 32768 = 0.5, and -32768 and 32767 are the int16
  // limits of a box coordinate.
  const std::vector<std::pair<std::string, Scene>> seeds = {
      {"empty", Scene{}},
      {"no_objects", Scene{1, 15, {}}},
      {"two_objects", Scene{2, 15, {Object{{{-3, 5}}, {{-32768, 32767, 100, 200}}},
                                    Object{{{1 << 14, -(1 << 14)}}, {{0, 0, 16384, 16384}}}}}},
      {"objects_missing_properties",
       Scene{3, 8, {Object{{{7, 7}}, std::nullopt}, Object{}, Object{std::nullopt, {{1, 2, 3, 4}}}}}},
      {"no_frac_bits", Scene{4, std::nullopt, {Object{{{1, 2}}, {{3, 4, 5, 6}}}}}},
  };
  for (const auto& [name, scene] : seeds) {
    const std::vector<std::uint8_t> bytes = scene_writer::encode(scene);
    // The folder must already exist, since ofstream creates files but no directories.
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, because writing to an unopened stream leaves it in a
    // failed state.
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], name.c_str());
      return 1;
    }
  }
  return 0;
}
