// mxCPluginFontManager.cpp -- font records by name: creation on the device, space width, references, device loss and
// shutdown report.
#include "engine/plugins/mxCPluginFontManager.h"

#include "engine/mxCTextFont.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"

namespace
{
	// Keeps named fonts in a registry of records, each with its own device font. Init has to run
	// first: until then Create returns null and Destroy only clears the caller's pointer. Create
	// builds the text font for a new name, and the registry runs ReleaseFont from Destroy or
	// Shutdown to take it down again.
	mxCPluginFontManager* g_pFontManager = nullptr;

	const mxSRegistryTexts kFontTexts = {
	    "mxCPluginFontManager",
	    ".\\mxCPluginFontManager.cpp",
	    " Creating font: %s\n",
	    " Destroying font: %s\n",
	    "Failed to destroy font: %s\n",
	    "Found not destroyed font: %s, reference count %d\n",
	    "Failed to create font, no name specified\n",
	    nullptr,
	};

	void ReleaseFont(mxCFont& f)
	{
		if (f.m_pFont)
		{
			f.m_pFont->Release();
			delete f.m_pFont;
		}
		f.m_pFont = nullptr;
	}
} // namespace

mxCPluginFontManager* mxCPluginFontManager::GetInstance()
{
	return g_pFontManager;
}

int mxCPluginFontManager::HeightForPoints(uint32_t points)
{
	// Multiply, then divide rounding half away from zero, as the system's multiply-divide.
	const int64_t product = int64_t(points) * kPixelsPerInch;
	// Adding half the divisor does the rounding, with both sides doubled to stay in integers: 10
	// points give 960, then (1920 + 72) / 144 = 13, returned as -13.
	return -int((product * 2 + 72) / (2 * 72));
}

bool mxCPluginFontManager::Init(uint32_t fontsPerBlock, uint32_t secondBlockSize)
{
	(void)secondBlockSize;
	if (m_Registry.IsInitialized())
		Shutdown();
	*this = mxCPluginFontManager();
	g_pFontManager = this;
	m_Registry.Init(kFontTexts, fontsPerBlock ? fontsPerBlock : 1);
	return true;
}

void mxCPluginFontManager::Shutdown()
{
	m_Registry.Shutdown(ReleaseFont);
	// Cleared only when it points here, so shutting down one manager leaves another that was
	// initialised later reachable.
	if (g_pFontManager == this)
		g_pFontManager = nullptr;
	*this = mxCPluginFontManager();
}

mxCFont* mxCPluginFontManager::Create(const char* name, const char* faceName, uint32_t points, uint32_t weight)
{
	if (!m_Registry.IsInitialized())
		return nullptr;
	return m_Registry.Create(name, ERegistryRepeat::AddReference,
	                         [&](mxCFont& f)
	                         {
		                         auto* font = new mxCTextFont();
		                         if (!font->Create(faceName, HeightForPoints(points), weight, false))
		                         {
			                         delete font;
			                         return false;
		                         }
		                         f.m_pFont = font;
		                         mxStrCopy(f.m_szFaceName, faceName ? faceName : "");
		                         f.m_iSpaceWidth = 0;
		                         // The width of A cancels out, leaving what the leading space
		                         // adds: 14 less 10 gives 4.
		                         f.m_iSpaceWidth = f.GetTextWidth(" A") - f.GetTextWidth("A");
		                         return true;
	                         });
}

void mxCPluginFontManager::Destroy(mxCFont*& font)
{
	if (!m_Registry.IsInitialized())
	{
		// After Shutdown the fonts are already released, so the caller's pointer may be stale and
		// is cleared without being followed.
		font = nullptr;
		return;
	}
	m_Registry.Destroy(font, ReleaseFont);
}

void mxCPluginFontManager::OnLostDevice()
{
	m_Registry.ForEach(
	    [](mxCFont& f)
	    {
		    if (f.m_pFont)
			    f.m_pFont->OnLostDevice();
	    });
}

void mxCPluginFontManager::OnResetDevice()
{
	m_Registry.ForEach(
	    [](mxCFont& f)
	    {
		    if (f.m_pFont)
			    f.m_pFont->OnResetDevice();
	    });
}
