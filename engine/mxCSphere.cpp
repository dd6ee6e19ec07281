// mxCSphere.cpp -- layout guarantees of the bounding sphere (all of its code is inline).
#include "engine/mxCSphere.h"

#include <type_traits>

// Model and world files hold spheres as four packed floats that are read straight in.
static_assert(sizeof(mxCSphere) == 16 && std::is_trivially_copyable_v<mxCSphere> &&
                  std::is_standard_layout_v<mxCSphere>,
              "mxCSphere must keep the layout centre x, y, z, radius");
