// mxCPluginFontManager.h -- the reference-counted registry of named fonts made from a face name, a size in points and a
// weight.
#pragma once

#include "engine/mxCRegistry.h"
#include "engine/plugins/mxCFont.h"

#include <cstdint>

class mxCPluginFontManager
{
public:
	// Points become pixels at this many logical pixels per inch.
	static constexpr int kPixelsPerInch = 96;

	static mxCPluginFontManager* GetInstance();

	// Always true. The second number sized a chain nothing ever used; it is accepted and
	// ignored.
	bool Init(uint32_t fontsPerBlock, uint32_t secondBlockSize);
	// Reports every font still referenced (with its count) and releases it.
	void Shutdown();

	// A name already created gains a reference; face, size and weight are then ignored.
	// Null for an empty name (an error) or a font that cannot be made (silently).
	mxCFont* Create(const char* name, const char* faceName, uint32_t points, uint32_t weight);
	// Drops one reference; the caller's pointer is null afterwards.
	void Destroy(mxCFont*& font);

	void OnLostDevice();
	void OnResetDevice();

	// The character height a size in points asks for, negative as Windows writes it
	// (14 points: -19).
	static int HeightForPoints(uint32_t points);

	uint32_t GetCount() const { return m_Registry.GetCount(); }
	const mxCRegistry<mxCFont>& GetRegistry() const { return m_Registry; }

private:
	mxCRegistry<mxCFont> m_Registry;
};
