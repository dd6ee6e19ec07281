// mxCVector3.cpp -- layout guarantees of the three-float vector (all of its code is inline).
#include "engine/mxCVector3.h"

#include <type_traits>

// Model and world files are read straight into arrays of it, the device takes vertex
// positions as it is, and registry records that embed it are zero-filled.
static_assert(sizeof(mxCVector3) == 12 && std::is_trivially_copyable_v<mxCVector3> &&
                  std::is_standard_layout_v<mxCVector3>,
              "mxCVector3 must keep the layout of three packed floats");
