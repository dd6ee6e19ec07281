// mxCPluginWater.h -- one flat water surface with planar reflection and refraction.
//
// Each Update renders the scene twice into two square render-target textures through the
// plugin's own camera: mirrored about the water plane and clipped to what lies above it
// (reflection), then from the viewer's place clipped to what lies below (refraction). The
// owner's render callback draws the scene for both, with the clip plane it is handed.
// Render then draws the water mesh with the built-in effect "mx_embedded_plugin_water".
//
// Only the model's first mesh, and that mesh's first material, are used. The device
// objects exist between OnResetDevice and OnLostDevice; the images keep their contents
// between frames, so a frame in which Update stops early shows the last ones.
#pragma once

#include "engine/mxCVector2.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"

#include <cstdint>

class mxCCamera;
class mxCModel;
class mxCShader;
namespace gfx
{
	struct Texture;
	struct Surface;
}

class mxCPluginWater
{
public:
	// Draws what should appear in the water, clipped by the plane (a, b, c, d): points with
	// a x + b y + c z + d >= 0 are kept.
	using FRenderCallback = void (*)(const mxCVector4* plane);

	static constexpr const char* kEffectName = "mx_embedded_plugin_water";

	mxCPluginWater();

	// The effect, the model, the plugin's camera (with the current camera's lens) and the
	// render targets of size x size pixels. False, with a line in the error log, when the
	// effect or the model cannot be made; what was made is released by Shutdown.
	bool Init(const char* modelName, uint32_t size, FRenderCallback callback, bool usePerformanceCounter);
	void Shutdown();

	// Takes the time and renders the reflection and refraction images, unless the viewer
	// is below the water or the water is out of view.
	void Update();
	// Draws the water mesh for the current camera.
	void Render();

	void OnLostDevice();
	void OnResetDevice();

	void SetTexCoordScroll(const mxCVector4& scroll) { m_TexCoordScroll = scroll; }
	void SetTexCoordScale(const mxCVector2& scale) { m_TexCoordScale = scale; }
	void SetNormalScale(float scale) { m_fNormalScale = scale; }
	void SetReflectionPower(float power) { m_fReflectionPower = power; }
	void SetReflectionFactor(float factor) { m_fReflectionFactor = factor; }
	void SetColor(uint32_t argb) { m_uColor = argb; }

	mxCModel*  GetModel() const { return m_pModel; }
	mxCCamera* GetCamera() const { return m_pCamera; }
	mxCShader* GetEffect() const { return m_pEffect; }
	uint32_t   GetSize() const { return m_uSize; }
	// Thousands of seconds since Init, as of the last Update.
	double     GetTime() const { return m_dTime; }
	// What the effect receives: the scroll field times the time, and the factor remapped.
	mxCVector4 GetScroll() const;
	float      GetEffectReflectionFactor() const { return (m_fReflectionFactor - 0.5f) * 2.0f; }
	// The water plane of the last Update that got that far (unit normal, d).
	const mxCVector4& GetPlane() const { return m_Plane; }

	gfx::Texture* GetReflectionTexture() const { return m_pReflectionTexture; }
	gfx::Texture* GetRefractionTexture() const { return m_pRefractionTexture; }
	gfx::Surface* GetReflectionSurface() const { return m_pReflectionSurface; }
	gfx::Surface* GetRefractionSurface() const { return m_pRefractionSurface; }
	gfx::Surface* GetDepthSurface() const { return m_pDepthSurface; }

	// Moves the clock's start back by the given seconds, as if Init had run that much
	// earlier (tests of the scrolling, which the real clock would take minutes to show).
	void RewindClock(double seconds);

private:
	void SetDefaults();
	bool PickPlaneVertices();
	void ComputeWorldPositions();
	double ReadClock() const;

	FRenderCallback m_pfnRenderCallback;
	mxCCamera*      m_pCamera;
	gfx::Texture*   m_pReflectionTexture;
	gfx::Texture*   m_pRefractionTexture;
	gfx::Surface*   m_pReflectionSurface;
	gfx::Surface*   m_pRefractionSurface;
	gfx::Surface*   m_pDepthSurface;
	mxCShader*      m_pEffect;
	mxCModel*       m_pModel;
	mxCVector3*     m_pWorldPositions;
	uint32_t        m_uVertexCount;
	uint32_t        m_auPlaneVertices[3];  // the three vertices the plane is taken from
	bool            m_bPlaneVertices;
	mxCVector4      m_TexCoordScroll;
	mxCVector2      m_TexCoordScale;
	double          m_dSecondsPerTick;
	double          m_dTime;
	uint64_t        m_uClockStart;
	float           m_fNormalScale;
	float           m_fReflectionPower;
	float           m_fReflectionFactor;
	uint32_t        m_uColor;
	uint32_t        m_uSize;
	bool            m_bUsesPerformanceCounter;
	mxCVector4      m_Plane;
};
