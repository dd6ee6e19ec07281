// MenuLinks.h -- what the menu screens and the heads-up display reach around them: quads, textures, input, sounds, the game flow.
//
// Every system is looked up through the application (or the engine's own instance) here, and
// may be absent in tools and tests that build only part of the game: each helper then does
// nothing or returns null.
#pragma once

#include <cstdint>

class mxCQuad;
class mxCTexture;
class mxCTransform;
class mxCPluginInput;
class CGameFlow;
class CMenuManager;
class CFader;

namespace menu
{
	// Virtual key codes the menus read.
	inline constexpr uint32_t kKeyEnter = 0x0D;
	inline constexpr uint32_t kKeyEscape = 0x1B;
	inline constexpr uint32_t kKeyLeft = 0x25;
	inline constexpr uint32_t kKeyUp = 0x26;
	inline constexpr uint32_t kKeyRight = 0x27;
	inline constexpr uint32_t kKeyDown = 0x28;
	inline constexpr uint32_t kDirectionNone = 65535;

	// Layout space of every menu picture.
	inline constexpr float kLayoutWidth = 1280.0f;
	inline constexpr float kLayoutHeight = 1024.0f;

	// Null when there is no quad manager.
	mxCQuad* CreateQuad(const char* name, float x, float y, float width, float height, uint32_t color,
	                    mxCTexture* texture);
	void     DestroyQuad(mxCQuad*& quad);
	// A missing file gives the texture manager's black fallback; null only without one.
	mxCTexture* LoadTexture(const char* name);
	void        DestroyTexture(mxCTexture*& texture);

	mxCPluginInput* Input();
	bool KeyPressed(uint32_t key);
	// min(joystick count, 4): the pads that drive the menus.
	uint32_t MenuPadCount();
	uint32_t JoystickCount();
	bool PadButtonPressed(uint32_t slot, uint32_t button);
	// The hat in whole degrees clockwise from up, or kDirectionNone when centred.
	uint32_t PadHat(uint32_t slot);
	// The left stick in steps of 45 degrees (0 up, 90 right, 180 down, 270 left), or
	// kDirectionNone when it rests in the dead zone.
	uint32_t PadStick(uint32_t slot);
	// The direction of the stick deflection (axis 0, axis 1) as PadStick reports it.
	uint32_t StickDirection(float axis0, float axis1);

	void PlaySound(const char* alias, float volume);

	CGameFlow*    Flow();
	CMenuManager* Menus();
	CFader*       Fader();
	float ScreenWidth();
	float ScreenHeight();
} // namespace menu
