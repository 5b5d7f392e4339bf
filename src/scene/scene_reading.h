// Reading a copy of a scene message through the scene library: the copy's
// ownership, and values read out of it. Kept apart from the handler so that
// any reader of scene copies can share it.
#ifndef VESK_SCENE_SCENE_READING_H
#define VESK_SCENE_SCENE_READING_H

#include <cstddef>
#include <cstring>
#include <memory>

#include "scene.h"

namespace vesk {

struct SceneDeleter {
  void operator()(scene_t* scene) const noexcept { scene_delete(scene); }
};
// A scene copy made by scene_copy_from_area; released on every way out.
using SceneCopy = std::unique_ptr<scene_t, SceneDeleter>;

// Element i of an array of T inside a scene copy, in the machine's byte
// order. The copy carries no alignment promise, so the bytes are copied out.
template <typename T>
T value_at(const void* values, std::size_t i) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(values) + i * sizeof value,
              sizeof value);
  return value;
}

}  // namespace vesk

#endif  // VESK_SCENE_SCENE_READING_H
