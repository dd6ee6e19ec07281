// CPlayerDefinition.h -- one playable character: its model, victory animation, portrait and default skin.
#pragma once

#include <string>

class mxCAnimation;
class mxCModel;
class mxCTexture;

class CPlayerDefinition
{
public:
	// directory ends with "/" and holds "model.mfm", "victory.mfa", "portrait.tga" and the
	// model's "textures/". False (logged) when the model or the victory animation is missing.
	bool Create(const std::string& directory, const std::string& name);
	bool Destroy();

	const std::string& GetName() const { return m_Name; }
	mxCModel*     GetModel() const { return m_pModel; }
	mxCAnimation* GetVictoryAnimation() const { return m_pVictory; }
	mxCTexture*   GetDefaultColorMap() const { return m_pDefaultColorMap; }
	mxCTexture*   GetDefaultSpecularMap() const { return m_pDefaultSpecularMap; }
	mxCTexture*   GetPortrait() const { return m_pPortrait; }

private:
	std::string   m_Name;
	mxCModel*     m_pModel = nullptr;
	mxCAnimation* m_pVictory = nullptr;
	mxCTexture*   m_pDefaultColorMap = nullptr;
	mxCTexture*   m_pDefaultSpecularMap = nullptr;
	mxCTexture*   m_pPortrait = nullptr;
};
