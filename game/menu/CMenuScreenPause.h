// CMenuScreenPause.h -- the "pause" screen over the frozen round: resume or quit; Escape and any pad's start button resume.
#pragma once

#include "game/menu/CMenuScreen.h"

class CMenuScreenPause : public CMenuScreen
{
public:
	CMenuScreenPause() : CMenuScreen("pause") {}

	// The base screen's items and navigation, then the resume commands.
	void Update(float dt) override;
};
