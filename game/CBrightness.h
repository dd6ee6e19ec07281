// CBrightness.h -- the brightness overlay: a grey full-screen quad added onto the finished picture, raising every pixel by
// the level of "graphics"/"brightness".
#pragma once

#include <cstdint>

class mxCQuad;

class CBrightness
{
public:
	// The quad "gamma" over the whole back buffer, level 0. Always true.
	bool Init();
	// Only the low 8 bits count: 300 behaves as 44.
	void SetLevel(int32_t level);
	// Adds the level to every pixel (saturating at white), then restores the usual blending.
	void Render();
	bool Shutdown();

	int32_t GetLevel() const { return m_iLevel; }
	mxCQuad* GetQuad() const { return m_pQuad; }

private:
	mxCQuad* m_pQuad = nullptr;
	int32_t  m_iLevel = 0;
};
