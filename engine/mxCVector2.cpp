// mxCVector2.cpp -- layout guarantees of the two-float vector (all of its code is inline).
#include "engine/mxCVector2.h"

#include <type_traits>

static_assert(sizeof(mxCVector2) == 8 && std::is_trivially_copyable_v<mxCVector2> &&
                  std::is_standard_layout_v<mxCVector2>,
              "mxCVector2 must keep the layout of two packed floats");
