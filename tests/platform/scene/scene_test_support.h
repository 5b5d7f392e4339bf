// Helpers for the scene library's tests: owning scene copies, messages in
// buffers of exactly their size, and reading a copy back into the encoder's
// form.
#ifndef TESTS_PLATFORM_SCENE_SCENE_TEST_SUPPORT_H
#define TESTS_PLATFORM_SCENE_SCENE_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "scene.h"
#include "scene/scene_writer.h"

namespace scene_test {

struct SceneDeleter {
  void operator()(scene_t* scene) const noexcept { scene_delete(scene); }
};
using SceneCopy = std::unique_ptr<scene_t, SceneDeleter>;

// The message on a heap block of exactly its size, so that a read past its
// end is one that AddressSanitizer reports.
class ExactMessage {
 public:
  explicit ExactMessage(const std::vector<std::uint8_t>& bytes);
  const scene_area_t* area() const { return &area_; }
  std::uint8_t* data() { return bytes_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  scene_area_t area_;
};

SceneCopy copy(const std::vector<std::uint8_t>& bytes);

// Reads every property the encoder knows and walks every object.
scene_writer::Scene read_back(const scene_t* scene);

// Reads every value the library hands out, byte by byte, so that any pointer
// or length outside the copy shows under AddressSanitizer, and checks the
// sizes of the properties whose form the readers rely on.
void touch_everything(const scene_t* scene);

// Little-endian bytes for building messages by hand.
class Builder {
 public:
  Builder& header(std::uint16_t version = 1);
  Builder& u8(std::uint8_t v);
  Builder& u16(std::uint16_t v);
  Builder& u32(std::uint32_t v);
  Builder& property(std::uint16_t number, const std::vector<std::uint8_t>& value);
  Builder& property(std::uint16_t number, std::size_t length);  // zero bytes
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace scene_test

namespace scene_writer {
bool operator==(const Object& a, const Object& b);
bool operator==(const Scene& a, const Scene& b);
void PrintTo(const Scene& scene, std::ostream* os);
}  // namespace scene_writer

#endif  // TESTS_PLATFORM_SCENE_SCENE_TEST_SUPPORT_H
