// SplashArt.h -- the start-up splash picture: a penguin on the floe and the game's name.
#pragma once

#include "tools/common/CCanvas.h"

#include <string>

// Draws the splash at its fixed size; fontFile is a bold TrueType face.
CCanvas DrawSplash(const std::string& fontFile);
