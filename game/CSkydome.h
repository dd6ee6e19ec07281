// CSkydome.h -- the sky: a dome model drawn behind everything at full ambient brightness, its clouds drifting slowly.
#pragma once

class mxCModel;
struct mxSMaterial;

class CSkydome
{
public:
	static constexpr const char* kModelFile = "models/skydome.mfm";
	static constexpr float kScrollU = 0.001f;  // texture units per second, while a round runs
	static constexpr float kScrollV = 0.0f;

	// Loads the dome (not placed in the world, not drawn by the model manager) and lets the
	// UV animation scroll the first material of its first mesh. Always true: without the
	// model the sky stays empty and the rest of the scene is unaffected.
	bool Create();
	// The dome's second mesh, then its first, under a white ambient light (the sun adds to
	// it through the cel-shading callback); the ambient light's colour is put back after.
	void Render();
	bool Destroy();

	mxCModel* GetModel() const { return m_pModel; }

private:
	mxSMaterial* ScrolledMaterial() const;

	mxCModel* m_pModel = nullptr;
};
