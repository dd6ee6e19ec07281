// mxCLight.h -- a light record: a placed transform with a type, colour, reach and cone.
//
// Lights live in the slots of mxCLightManager and never move. Meshes are drawn once per
// light; the drawing code reads the position (translation row of the world matrix) and the
// direction (its z axis row).
#pragma once

#include "engine/mxCTransform.h"
#include "engine/mxCVector3.h"

#include <cstdint>

class mxCLight
{
public:
	enum EType : uint32_t
	{
		TYPE_AMBIENT = 0,
		TYPE_DIRECTIONAL = 1,
		TYPE_POINT = 2,
		TYPE_SPOT = 3,
	};

	// Updates the transform and everything hung under it; a destroyed (nameless) light is left alone.
	void UpdateTransform();

	mxCVector3 GetPosition() const { return m_Transform.m_World.GetRow(3); }
	mxCVector3 GetDirection() const { return m_Transform.m_World.GetRow(2); }
	// The alpha byte of the colour; 0 switches the light's drawing off.
	uint32_t GetIntensity() const { return m_uColor >> 24; }

	char         m_szName[256];
	mxCTransform m_Transform;
	float        m_fConeAngle;  // degrees, spot lights
	float        m_fRadius;     // reach of point and spot lights
	uint32_t     m_uColor;      // A8R8G8B8, alpha is the intensity
	uint32_t     m_uType;
	bool         m_bEnabled;
};
