/* The scene library: copying a scene out of a received message and reading
 * its properties and objects. Values read point into the copy and stay valid
 * until scene_delete. */
#ifndef SCENE_H
#define SCENE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct scene scene_t;
typedef struct scene_object scene_object_t;

/* What the subscriber library hands to its message callback: the bytes of one
 * message as received. */
typedef struct scene_area {
  const void* data;
  size_t size;
} scene_area_t;

/* Scene properties. */
#define SCENE_PROP_TIMESTAMP 0 /* 8 bytes */
#define SCENE_PROP_FRAC_BITS 13 /* int32: fraction bits of fixed-point values */
/* Object properties. */
#define SCENE_OBJ_PROP_BOUNDING_BOX 5 /* 4 x int16, fixed point */
#define SCENE_OBJ_PROP_VELOCITY 7    /* 2 x int32 (x, y), fixed point */

/* `area` points at a scene_area_t. Null when it holds no well-formed scene. */
scene_t* scene_copy_from_area(const void* area);
/* Greater than 0 (the value's size in bytes) on success, with *value pointing
 * at the value inside the copy; 0 or less when the property is absent. */
int scene_get_prop(const scene_t* scene, int prop, const void** value);
/* The first object for a null `previous`, else the one after it; null after
 * the last. */
const scene_object_t* scene_next_object(const scene_t* scene,
                                        const scene_object_t* previous);
/* 0 or more (the value's size in bytes) on success; less than 0 when the
 * property is absent. */
int scene_get_obj_prop(const scene_object_t* object, int prop,
                       const void** value);
/* Releases the copy and every value read from it. Returns 0. */
int scene_delete(scene_t* scene);

#ifdef __cplusplus
}
#endif

#endif /* SCENE_H */
