// The payloads' layouts, pinned: downstream blocks compiled on their own read
// the values through `value_ptr` by these sizes and offsets, so a change here
// breaks them silently at run time. The camera is 32-bit ARM (EABI, hard
// float; soft float lays them out the same); x86-64 is the development
// machines', and 64-bit ARM, LP64 as x86-64 is, has its layouts. The
// ports table of docs/block.md shows the same figures.
#ifndef VESK_PAYLOAD_LAYOUT_H
#define VESK_PAYLOAD_LAYOUT_H

#include <array>
#include <cstddef>
#include <type_traits>

#include "vesk/payloads.h"

namespace vesk::payload_layout {

// Size and alignment of a payload, and the offsets of its two fields in
// declaration order.
struct Layout {
  std::size_t size;
  std::size_t align;
  std::size_t first;
  std::size_t second;
};

#if defined(__arm__) && !defined(__aarch64__)
inline constexpr Layout kStringType{8, 4, 0, 4};     // data, size
inline constexpr Layout kPixelVel{24, 8, 0, 16};     // values, timestamp
inline constexpr Layout kBoundingBox{8, 4, 0, 4};    // count, boxes
#elif defined(__x86_64__) || defined(__aarch64__)
inline constexpr Layout kStringType{16, 8, 0, 8};    // data, size
inline constexpr Layout kPixelVel{32, 8, 0, 24};     // values, timestamp
inline constexpr Layout kBoundingBox{16, 8, 0, 8};   // count, boxes
#else
#error "payload layouts are pinned for 32-bit ARM, x86-64 and 64-bit ARM only; state this target's"
#endif

}  // namespace vesk::payload_layout

static_assert(std::is_standard_layout_v<string_type> &&
              std::is_standard_layout_v<pixel_vel> &&
              std::is_standard_layout_v<bounding_box>);

static_assert(sizeof(string_type) == vesk::payload_layout::kStringType.size);
static_assert(alignof(string_type) == vesk::payload_layout::kStringType.align);
static_assert(offsetof(string_type, data) == vesk::payload_layout::kStringType.first);
static_assert(offsetof(string_type, size) == vesk::payload_layout::kStringType.second);

static_assert(sizeof(pixel_vel) == vesk::payload_layout::kPixelVel.size);
static_assert(alignof(pixel_vel) == vesk::payload_layout::kPixelVel.align);
static_assert(offsetof(pixel_vel, values) == vesk::payload_layout::kPixelVel.first);
static_assert(offsetof(pixel_vel, timestamp) == vesk::payload_layout::kPixelVel.second);

static_assert(sizeof(bounding_box) == vesk::payload_layout::kBoundingBox.size);
static_assert(alignof(bounding_box) == vesk::payload_layout::kBoundingBox.align);
static_assert(offsetof(bounding_box, count) == vesk::payload_layout::kBoundingBox.first);
static_assert(offsetof(bounding_box, boxes) == vesk::payload_layout::kBoundingBox.second);

// One box of `boxes`: four floats one after the other, 16 bytes apart.
static_assert(sizeof(std::array<float, 4>) == 16 && alignof(std::array<float, 4>) == 4);

#endif  // VESK_PAYLOAD_LAYOUT_H
