// MenuLinks.cpp -- the menus' look-ups of the systems around them.
#include "game/menu/MenuLinks.h"

#include "engine/mxCCore.h"
#include "engine/mxCTextureManager.h"
#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "game/CApplication.h"
#include "game/CSoundManager.h"

#include <cmath>

namespace menu
{
	mxCQuad* CreateQuad(const char* name, float x, float y, float width, float height, uint32_t color,
	                    mxCTexture* texture)
	{
		mxCPluginQuadManager* quads = mxCPluginQuadManager::GetInstance();
		return quads ? quads->Create(name, x, y, width, height, color, texture) : nullptr;
	}

	void DestroyQuad(mxCQuad*& quad)
	{
		// The pointer is taken by reference and nulled below, even when the quad manager is gone,
		// so a second call on the same variable does nothing.
		if (!quad)
			return;
		if (mxCPluginQuadManager* quads = mxCPluginQuadManager::GetInstance())
			quads->Destroy(quad);
		quad = nullptr;
	}

	mxCTexture* LoadTexture(const char* name)
	{
		mxCCore* core = mxCCore::GetInstance();
		mxCTextureManager* textures = core ? core->GetTextureManager() : nullptr;
		return textures ? textures->Create(name) : nullptr;
	}

	void DestroyTexture(mxCTexture*& texture)
	{
		// Same contract as DestroyQuad: the caller's pointer ends up null whether or not a texture
		// manager was there to take the texture. Other copies of the pointer are not cleared, so
		// borrowers must stop using theirs.
		if (!texture)
			return;
		mxCCore* core = mxCCore::GetInstance();
		if (mxCTextureManager* textures = core ? core->GetTextureManager() : nullptr)
			textures->Destroy(texture);
		texture = nullptr;
	}

	mxCPluginInput* Input()
	{
		return g_pApplication ? g_pApplication->GetInput() : nullptr;
	}

	bool KeyPressed(uint32_t key)
	{
		mxCPluginInput* input = Input();
		return input && input->IsKeyPressed(key);
	}

	uint32_t JoystickCount()
	{
		mxCPluginInput* input = Input();
		return input ? input->GetJoystickCount() : 0;
	}

	uint32_t MenuPadCount()
	{
		const uint32_t count = JoystickCount();
		return count < 4 ? count : 4;
	}

	bool PadButtonPressed(uint32_t slot, uint32_t button)
	{
		mxCPluginInput* input = Input();
		// The slot is passed on as it is; callers loop below MenuPadCount.
		return input && input->GetJoystick(slot).IsButtonPressed(button);
	}

	uint32_t PadHat(uint32_t slot)
	{
		mxCPluginInput* input = Input();
		const uint32_t pov = input ? input->GetJoystick(slot).GetPOV() : kDirectionNone;
		// The hat reports hundredths of a degree, so 9000 becomes 90. The centred value has to be
		// tested before the division, which would turn 65535 into 655, a number callers could take
		// for a direction.
		return pov == kDirectionNone ? kDirectionNone : pov / 100;
	}

	uint32_t StickDirection(float axis0, float axis1)
	{
		const float dx = -axis0, dy = -axis1;
		// Only an exact zero on both axes counts as rest, so the dead zone must already be applied
		// to the axis values. Without this test atan2(0, 0) would yield 0 and a resting stick
		// would read as up.
		if (dx == 0.0f && dy == 0.0f)
			return kDirectionNone;
		// With x passed first, the angle is measured from up instead of from the right, and the
		// negated axes make it run anticlockwise. Stick right (1, 0) gives -90, then 270 after
		// adding 360, and the subtraction from 360 below turns it into 90 clockwise.
		float a = float(std::atan2(dx, dy) * 180.0 / 3.14159265358979323846);
		a += 360.0f;
		if (a > 360.0f)
			a -= 360.0f;
		a = 360.0f - a;
		// Adding a half rounds to the nearest of eight sectors. The modulo brings the last half
		// sector back to up: 350 gives 8, which becomes 0.
		const int sector = int(a / 45.0f + 0.5f) % 8;
		return uint32_t(45 * sector);
	}

	uint32_t PadStick(uint32_t slot)
	{
		mxCPluginInput* input = Input();
		if (!input)
			return kDirectionNone;
		const mxCPluginInput::CJoystick& pad = input->GetJoystick(slot);
		return StickDirection(pad.GetAxis(0), pad.GetAxis(1));
	}

	void PlaySound(const char* alias, float volume)
	{
		if (CSoundManager* sound = g_pApplication ? g_pApplication->GetSoundManager() : nullptr)
			sound->PlaySound2D(alias, volume, false);
	}

	CGameFlow* Flow()
	{
		return g_pApplication ? g_pApplication->GetGameFlow() : nullptr;
	}

	CMenuManager* Menus()
	{
		return g_pApplication ? g_pApplication->GetMenuManager() : nullptr;
	}

	CFader* Fader()
	{
		return g_pApplication ? g_pApplication->GetScreenFader() : nullptr;
	}

	float ScreenWidth()
	{
		// Without an application the size is 800 by 600, so the caller still gets a nonzero size.
		return g_pApplication ? float(g_pApplication->GetWidth()) : 800.0f;
	}

	float ScreenHeight()
	{
		return g_pApplication ? float(g_pApplication->GetHeight()) : 600.0f;
	}
} // namespace menu
