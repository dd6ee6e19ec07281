// IconArt.h -- the program icon and the launcher's banner, drawn from shapes.
#pragma once

#include "tools/common/CCanvas.h"

#include <string>

// A penguin's head on a round tile of ice, size x size pixels.
CCanvas DrawIcon(int size);
// The launcher's 438 x 135 banner: sky, floe, two penguins and the name.
CCanvas DrawBanner(const std::string& fontFile);
