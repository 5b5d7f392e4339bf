/*
 * Plays the scene library's C functions from a fake::Scene that a test fills in. Copying a message
 * clones that script and writes its values into byte buffers; the property and iteration calls
 * then hand out pointers into the copy, which stay good until scene_delete frees it. Counters and
 * an order log shared by all threads record the calls.
 */
#include "fakes/fake_scene.h"

#include <cstring>
#include <memory>
#include <new>

#include "scene.h"

namespace fake {

SceneCalls& scene_calls() {
  static SceneCalls calls;
  return calls;
}

}  // namespace fake

// The copy stores every value at an odd address, so that a reader relying on
// alignment trips the sanitizers.
struct scene_object {
  // Points into the owning copy's `source.objects`, so that vector must not change once the copy
  // is made.
  const fake::Object* source;
  std::size_t index;
  // The unused first byte puts the velocity at offset 1 and the box at offset 9, both odd.
  alignas(8) unsigned char bytes[1 + 8 + 8];
};

struct scene {
  fake::Scene source;
  std::unique_ptr<scene_object[]> objects;
  // Likewise, frac_bits lies at offset 1 and the timestamp at offset 5.
  alignas(8) unsigned char bytes[1 + 4 + 8];
};

extern "C" {

scene_t* scene_copy_from_area(const void* area) {
  fake::scene_calls().note('c');
  const auto* source = static_cast<const fake::Scene*>(area);
  if (!source->usable) return nullptr;
  // Frees the scene if allocating the object array throws.
  std::unique_ptr<scene> owned;
  try {
    owned.reset(new scene{*source, nullptr, {}});
    owned->objects.reset(new scene_object[owned->source.objects.size()]);
  } catch (const std::bad_alloc&) {
    return nullptr;  // as the real library answers when memory runs out
  }
  scene* copy = owned.release();
  const std::size_t n = copy->source.objects.size();
  for (std::size_t i = 0; i < n; ++i) {
    const fake::Object& object = copy->source.objects[i];
    copy->objects[i].source = &object;
    copy->objects[i].index = i;
    if (object.velocity) std::memcpy(copy->objects[i].bytes + 1, object.velocity->data(), 8);
    if (object.box) std::memcpy(copy->objects[i].bytes + 1 + 8, object.box->data(), 8);
  }
  if (copy->source.frac_bits) std::memcpy(copy->bytes + 1, &*copy->source.frac_bits, 4);
  if (copy->source.timestamp) std::memcpy(copy->bytes + 1 + 4, &*copy->source.timestamp, 8);
  // Counted once the copy is complete, so a null answer leaves a 'c' in the order log but does not
  // raise `copies`.
  ++fake::scene_calls().copies;
  return copy;
}

int scene_get_prop(const scene_t* s, int prop, const void** value) {
  fake::scene_calls().note('p');
  if (prop == SCENE_PROP_FRAC_BITS && s->source.frac_bits) {
    *value = s->bytes + 1;
    // The pointer is set even when the scripted result means failure, so a caller has to go by the
    // result.
    return s->source.frac_result;
  }
  if (prop == SCENE_PROP_TIMESTAMP && s->source.timestamp) {
    *value = s->bytes + 1 + 4;
    return s->source.timestamp_result;
  }
  return -1;
}

const scene_object_t* scene_next_object(const scene_t* s, const scene_object_t* previous) {
  fake::scene_calls().note('n');
  // With two objects, null leads to index 0, index 0 to index 1, and index 1 to null.
  const std::size_t next = previous == nullptr ? 0 : previous->index + 1;
  return next < s->source.objects.size() ? &s->objects[next] : nullptr;
}

int scene_get_obj_prop(const scene_object_t* object, int prop, const void** value) {
  if (prop == SCENE_OBJ_PROP_VELOCITY) {
    // Counted before looking whether there is a velocity, so a failed read counts too.
    ++fake::scene_calls().velocity_reads;
    fake::scene_calls().note('v');
    if (!object->source->velocity) return -1;
    *value = object->bytes + 1;
    return object->source->velocity_result;
  }
  if (prop == SCENE_OBJ_PROP_BOUNDING_BOX) {
    ++fake::scene_calls().box_reads;
    fake::scene_calls().note('b');
    if (!object->source->box) return -1;
    *value = object->bytes + 1 + 8;
    return object->source->box_result;
  }
  return -1;
}

int scene_delete(scene_t* s) {
  ++fake::scene_calls().deletes;
  fake::scene_calls().note('d');
  delete s;
  return 0;
}

}  // extern "C"
