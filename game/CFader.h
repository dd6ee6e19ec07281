// CFader.h -- the full-screen black quad that fades the picture out before a round and in after it starts.
#pragma once

#include <cstdint>

class mxCQuad;

class CFader
{
public:
	bool Init();
	// current moves towards target at speed per second; the quad's alpha follows it.
	void Update(float dt);
	void Render();
	bool Shutdown();

	// Both only store; the quad follows at the next Update.
	void SetCurrent(float current) { m_fCurrent = current; }
	void SetTarget(float target) { m_fTarget = target; }
	// At once on the quad; its alpha is replaced at the next Update.
	void SetColor(uint32_t color);
	float GetCurrent() const { return m_fCurrent; }
	float GetTarget() const { return m_fTarget; }
	uint32_t GetColor() const { return m_uColor; }

private:
	mxCQuad* m_pQuad = nullptr;
	float m_fCurrent = 0.0f;
	float m_fTarget = 0.0f;
	float m_fSpeed = 0.0f;
	uint32_t m_uColor = 0;
};
