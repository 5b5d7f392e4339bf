// scene.h with its C interface given default visibility: the library is
// built with hidden visibility, and this is what it exports. Include it in
// place of scene.h, before anything that could include scene.h itself.
#ifndef SCENE_SCENE_EXPORTED_H
#define SCENE_SCENE_EXPORTED_H

#pragma GCC visibility push(default)
#include "scene.h"
#pragma GCC visibility pop

#endif  // SCENE_SCENE_EXPORTED_H
