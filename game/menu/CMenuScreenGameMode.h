// CMenuScreenGameMode.h -- the "gamemode" screen: the three modes, each with a picture that explains it, faded in with its entry.
#pragma once

#include "game/menu/CMenuScreen.h"

class CMenuScreenGameMode : public CMenuScreen
{
public:
	static constexpr uint32_t kModes = 3;

	CMenuScreenGameMode() : CMenuScreen("gamemode") {}

	bool Create() override;
	void Destroy() override;
	// The base screen's, then every mode picture at its entry's highlight.
	void Render() override;

	mxCQuad*    GetModeQuad() const { return m_pModeQuad; }
	mxCTexture* GetModePicture(uint32_t mode) const { return mode < kModes ? m_apModePictures[mode] : nullptr; }

private:
	mxCQuad*    m_pModeQuad = nullptr;
	mxCTexture* m_apModePictures[kModes] = {};
};
