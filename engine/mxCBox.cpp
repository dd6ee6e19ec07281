// mxCBox.cpp -- layout guarantees of the bounding box (all of its code is inline).
#include "engine/mxCBox.h"

#include <type_traits>

// Model and world files hold boxes as six packed floats (minimum, maximum) read straight in.
static_assert(sizeof(mxCBox) == 24 && std::is_trivially_copyable_v<mxCBox> && std::is_standard_layout_v<mxCBox>,
              "mxCBox must keep the layout minimum x, y, z, maximum x, y, z");
