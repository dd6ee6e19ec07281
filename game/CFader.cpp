// CFader.cpp -- the screen fader's quad and its constant-rate fade.
#include "game/CFader.h"

#include "engine/plugins/mxCPluginQuadManager.h"
#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"

// Turns a fade value into the alpha of one quad as large as the screen. Update moves the value in
// a straight line towards its target, one unit per second after Init, and rebuilds the colour from
// it each time. The quad is optional: without a quad manager the value still runs and nothing is
// drawn.
bool CFader::Init()
{
	const float width = g_pApplication ? float(g_pApplication->GetWidth()) : 800.0f;
	const float height = g_pApplication ? float(g_pApplication->GetHeight()) : 600.0f;
	// The colour is still 0 here, so the quad starts out fully clear.
	if (mxCPluginQuadManager* quads = mxCPluginQuadManager::GetInstance())
		m_pQuad = quads->Create("fader", width * 0.5f, height * 0.5f, width, height, m_uColor, nullptr);
	m_fSpeed = 1.0f;
	m_uColor = 0xFF000000u;
	return true;
}

void CFader::Update(float dt)
{
	if (m_fCurrent < m_fTarget)
	{
		m_fCurrent += dt * m_fSpeed;
		// An overshoot is cut back to the target, so the fade ends on it exactly instead of
		// swinging around it.
		if (m_fCurrent > m_fTarget)
			m_fCurrent = m_fTarget;
	}
	else if (m_fCurrent > m_fTarget)
	{
		m_fCurrent -= dt * m_fSpeed;
		if (m_fCurrent < m_fTarget)
			m_fCurrent = m_fTarget;
	}
	// A value of 0.5 gives 127, which turns black into 0x7F000000. The value belongs between 0 and
	// 1, as only the low eight bits are kept.
	const uint32_t alpha = uint32_t(int32_t(m_fCurrent * 255.0f)) & 0xFF;
	m_uColor = (alpha << 24) | (m_uColor & 0x00FFFFFFu);
	if (m_pQuad)
		m_pQuad->SetColor(m_uColor);
}

void CFader::SetColor(uint32_t color)
{
	m_uColor = color;
	if (m_pQuad)
		m_pQuad->SetColor(color);
}

void CFader::Render()
{
	if (m_pQuad)
		m_pQuad->Draw();
}

bool CFader::Shutdown()
{
	if (m_pQuad)
		if (mxCPluginQuadManager* quads = mxCPluginQuadManager::GetInstance())
			quads->Destroy(m_pQuad);
	*this = CFader();
	return true;
}
