// InspectRender.cpp -- mxinspect's "render" command: a model or a world drawn offscreen by the engine's device and
// default effect, from above and in front, and written as a picture.
//
// Everything is loaded through the engine core's managers and file system, so a name
// resolves exactly as in the game (plain files first, then members of data/*.zip), and a
// model's textures are looked up in its own "textures/" folder first, as a character's are.
#include "tools/mxinspect/Inspect.h"

#include "engine/mxCAnimation.h"
#include "engine/mxCAnimationManager.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCInterpolator.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxSplash.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"

#include <stb_image_write.h>

#include "platform/AddressSanitizer.h"
#ifdef PLAT_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
	using namespace inspect;

	// The game's 3-D camera: vertical field of view and pitch (degrees).
	constexpr float kFov = 73.74f;
	constexpr float kPitch = 62.5f;

	struct SOptions
	{
		const char* pszFile = nullptr;
		const char* pszOut = nullptr;
		const char* pszAnim = nullptr;
		const char* pszGame = nullptr;  // the game's folder; the working directory by default
		float       fTime = 0.0f;
		float       fYaw = 180.0f;   // the camera in front of a model that faces +z
		float       fPitch = kPitch;
		float       fZoom = 1.0f;    // > 1 comes closer
		uint32_t    uWidth = 512, uHeight = 512;
		uint32_t    uBackground = 0xFF303848;  // A8R8G8B8; alpha 0 keeps the background clear
		uint32_t    uSupersample = 1;           // draws this many times larger and averages down
	};

	bool ParseFloat(const char* text, float& out)
	{
		char* end = nullptr;
		const double v = std::strtod(text, &end);
		if (!text[0] || *end || !std::isfinite(v))
			return false;
		out = float(v);
		return true;
	}

	bool ParseUnsigned(const char* text, uint32_t low, uint32_t high, uint32_t& out, int base = 10)
	{
		char* end = nullptr;
		const unsigned long long v = std::strtoull(text, &end, base);
		if (!text[0] || *end || text[0] == '-' || v < low || v > high)
			return false;
		out = uint32_t(v);
		return true;
	}

	// FILE and the options in any order; false (with a message) on anything else.
	bool ParseOptions(char** args, SOptions& o)
	{
		for (char** a = args; *a; ++a)
		{
			const std::string opt = *a;
			auto value = [&](int n) {
				for (int i = 1; i <= n; ++i)
					if (!a[i])
						return false;
				return true;
			};
			bool ok = true;
			if (opt == "--out" && value(1))
				o.pszOut = *++a;
			else if (opt == "--game" && value(1))
				o.pszGame = *++a;
			else if (opt == "--anim" && value(1))
				o.pszAnim = *++a;
			else if (opt == "--time" && value(1))
				ok = ParseFloat(*++a, o.fTime) && o.fTime >= 0.0f;
			else if (opt == "--yaw" && value(1))
				ok = ParseFloat(*++a, o.fYaw);
			else if (opt == "--pitch" && value(1))
				ok = ParseFloat(*++a, o.fPitch) && o.fPitch > -89.0f && o.fPitch < 89.0f;
			else if (opt == "--zoom" && value(1))
				ok = ParseFloat(*++a, o.fZoom) && o.fZoom > 0.01f && o.fZoom < 100.0f;
			else if (opt == "--size" && value(2))
			{
				ok = ParseUnsigned(a[1], 16, 4096, o.uWidth) && ParseUnsigned(a[2], 16, 4096, o.uHeight);
				a += 2;
			}
			else if (opt == "--background" && value(1))
				ok = ParseUnsigned(*++a, 0, 0xFFFFFFFFu, o.uBackground, 16);
			else if (opt == "--supersample" && value(1))
				ok = ParseUnsigned(*++a, 1, 4, o.uSupersample);
			else if (opt.compare(0, 2, "--") != 0 && !o.pszFile)
				o.pszFile = *a;
			else
			{
				std::fprintf(stderr, "mxinspect render: unknown or incomplete option %s\n", *a);
				return false;
			}
			if (!ok)
			{
				std::fprintf(stderr, "mxinspect render: bad value for %s\n", opt.c_str());
				return false;
			}
		}
		if (!o.pszFile || !o.pszOut)
		{
			std::fprintf(stderr, "mxinspect render: FILE and --out PNG are needed\n");
			return false;
		}
		if (uint64_t(o.uWidth) * o.uSupersample > 4096 || uint64_t(o.uHeight) * o.uSupersample > 4096)
		{
			std::fprintf(stderr, "mxinspect render: the supersampled picture is larger than 4096 pixels\n");
			return false;
		}
		return true;
	}

	bool EndsWith(const std::string& text, const char* tail)
	{
		const size_t n = std::strlen(tail);
		if (text.size() < n)
			return false;
		for (size_t i = 0; i < n; ++i)
			if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
				return false;
		return true;
	}

	// An uncompressed 32-bit TGA, top row first: what the game's portraits are.
	bool WriteTga(const char* path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
	{
		std::vector<uint8_t> file(18, 0);
		file[2] = 2;
		file[12] = uint8_t(width);
		file[13] = uint8_t(width >> 8);
		file[14] = uint8_t(height);
		file[15] = uint8_t(height >> 8);
		file[16] = 32;
		file[17] = 0x28;  // eight alpha bits, top row first
		file.reserve(18 + rgba.size());
		for (size_t i = 0; i < rgba.size(); i += 4)
		{
			file.push_back(rgba[i + 2]);
			file.push_back(rgba[i + 1]);
			file.push_back(rgba[i]);
			file.push_back(rgba[i + 3]);
		}
		return WriteFile(path, file.data(), file.size());
	}

	bool WritePicture(const char* path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
	{
		if (EndsWith(path, ".tga"))
			return WriteTga(path, rgba, width, height);
		if (!stbi_write_png(path, int(width), int(height), 4, rgba.data(), int(width) * 4))
		{
			std::fprintf(stderr, "mxinspect: cannot write %s\n", path);
			return false;
		}
		return true;
	}

	// Averages factor x factor blocks; colour weighted by coverage so clear edges do not darken.
	void Downsample(const std::vector<uint8_t>& in, uint32_t width, uint32_t height, uint32_t factor,
	                std::vector<uint8_t>& out)
	{
		const uint32_t w = width / factor, h = height / factor;
		out.assign(size_t(w) * h * 4, 0);
		for (uint32_t y = 0; y < h; ++y)
			for (uint32_t x = 0; x < w; ++x)
			{
				uint32_t sum[4] = {0, 0, 0, 0};
				for (uint32_t sy = 0; sy < factor; ++sy)
					for (uint32_t sx = 0; sx < factor; ++sx)
					{
						const uint8_t* p = &in[(size_t(y * factor + sy) * width + x * factor + sx) * 4];
						for (int c = 0; c < 3; ++c)
							sum[c] += uint32_t(p[c]) * p[3];
						sum[3] += p[3];
					}
				uint8_t* q = &out[(size_t(y) * w + x) * 4];
				for (int c = 0; c < 3; ++c)
					q[c] = uint8_t(sum[3] ? (sum[c] + sum[3] / 2) / sum[3] : 0);
				q[3] = uint8_t((sum[3] + factor * factor / 2) / (factor * factor));
			}
	}

	// Rows 0-2 an orthonormal frame whose z row is forward.
	mxCMatrix Along(const mxCVector3& forward)
	{
		mxCVector3 z = forward;
		z.Normalize();
		mxCVector3 up(0, 1, 0);
		if (std::fabs(z.y) > 0.99f)
			up = mxCVector3(0, 0, 1);
		mxCVector3 x = mxCross(up, z);
		x.Normalize();
		const mxCVector3 y = mxCross(z, x);
		mxCMatrix m = mxCMatrix::Identity();
		m.SetRow(0, x);
		m.SetRow(1, y);
		m.SetRow(2, z);
		return m;
	}

	// Under LeakSanitizer, allocations made while this lives are not reported: the video
	// start-up and the driver's first textures and shaders leave a few blocks in libraries
	// that are unloaded again at the end, which then have no name to suppress (the tests,
	// which keep the driver loaded, see the same code leak-free).
	class CSystemLibraries
	{
	public:
#ifdef PLAT_ADDRESS_SANITIZER
		CSystemLibraries() { __lsan_disable(); }
		~CSystemLibraries() { __lsan_enable(); }
#else
		CSystemLibraries() {}
		~CSystemLibraries() {}
#endif
	};

	// The engine core with a hidden window and a device, and what the picture needs; torn
	// down in the reverse order.
	class CScene
	{
	public:
		~CScene() { Close(); }

		bool Open(const SOptions& o)
		{
			CSystemLibraries systemLibraries;
			m_uWidth = o.uWidth * o.uSupersample;
			m_uHeight = o.uHeight * o.uSupersample;
			mxSetSplashEnabled(false);
			if (!m_Core.Init(4, 8, 64, 4, 4, 16, 4))
			{
				std::fprintf(stderr, "mxinspect render: the engine did not start\n");
				return false;
			}
			m_bCore = true;
			if (o.pszGame)
			{
				// The game's two data roots under its folder; the log stays in the working directory.
				std::string root = o.pszGame;
				if (!root.empty() && root.back() != '/')
					root += '/';
				if (root.size() + 5 >= 256)
				{
					std::fprintf(stderr, "mxinspect render: the game folder's name is too long\n");
					return false;
				}
				m_Core.GetFileSystem()->SetDataRoots(root.c_str(), (root + "data/").c_str());
				m_Core.GetFileSystem()->ScanZips();
			}
			plat::SWindowDesc desc;
			desc.m_szTitle = "mxinspect";
			desc.m_iWidth = int(m_uWidth);
			desc.m_iHeight = int(m_uHeight);
			desc.m_bHidden = true;
			gfx::SetWindowHints();
			m_pWindow = plat::CreateWindow(desc, plat::DefaultWindowProcedure);
			if (!m_pWindow)
			{
				std::fprintf(stderr, "mxinspect render: no window: %s\n", plat::LastError());
				return false;
			}
			m_Core.SetWidth(uint16_t(m_uWidth));
			m_Core.SetHeight(uint16_t(m_uHeight));
			m_Core.SetVSync(false);
			m_Core.SetWindowHandle(m_pWindow);
			if (!m_Core.GetD3D()->CreateDevice(0, 0))
			{
				std::fprintf(stderr, "mxinspect render: no graphics device: %s\n", gfx::LastError().c_str());
				return false;
			}
			m_Core.SetMaxAnisotropy(m_Core.GetD3D()->GetMaxAnisotropy());
			return true;
		}

		void Close()
		{
			if (!m_bCore)
				return;
			m_Interpolator.Shutdown();
			if (m_pAnimation)
				m_Core.GetAnimationManager()->Destroy(m_pAnimation);
			if (m_pModel)
				m_Core.GetModelManager()->Destroy(m_pModel);
			if (m_pWorld)
				m_Core.GetWorldManager()->Destroy(m_pWorld);
			m_Core.GetLightManager()->SetCurrentLight(nullptr);
			if (m_pAmbient)
				m_Core.GetLightManager()->Destroy(m_pAmbient);
			if (m_pSun)
				m_Core.GetLightManager()->Destroy(m_pSun);
			m_Core.GetCameraManager()->SetCurrentCamera(nullptr);
			if (m_pCamera)
				m_Core.GetCameraManager()->Destroy(m_pCamera);
			if (m_pTarget)
				m_Core.GetD3D()->GetDevice()->ReleaseTexture(m_pTarget);
			m_Core.GetD3D()->ReleaseDevice();
			if (m_pWindow)
				plat::DestroyWindow(m_pWindow);
			m_pWindow = nullptr;
			m_Core.Shutdown();
			m_bCore = false;
		}

		bool Load(const SOptions& o)
		{
			CSystemLibraries driverAllocations;
			const std::string file = o.pszFile;
			const size_t slash = file.find_last_of('/');
			const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
			// The model's own texture folder first, as the game sets it for a character.
			m_Core.GetTextureManager()->SetPath("%stextures/;textures/;models/textures/;worlds/textures/",
			                                    folder.c_str());
			if (EndsWith(file, ".mfw"))
			{
				m_pWorld = m_Core.GetWorldManager()->Create(o.pszFile);
				if (!m_pWorld)
				{
					std::fprintf(stderr, "mxinspect render: cannot load world %s\n", o.pszFile);
					return false;
				}
				m_Sphere = m_pWorld->m_Sphere;
				return true;
			}
			m_pModel = m_Core.GetModelManager()->Create(o.pszFile, false);
			if (!m_pModel)
			{
				std::fprintf(stderr, "mxinspect render: cannot load model %s\n", o.pszFile);
				return false;
			}
			if (o.pszAnim && !Pose(o))
				return false;
			m_Sphere = m_pModel->m_Sphere;
			return true;
		}

		// Lights and camera, one frame drawn, the back buffer read.
		bool Draw(const SOptions& o, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height)
		{
			mxCLightManager* lights = m_Core.GetLightManager();
			m_pAmbient = lights->Create("mxinspect ambient", mxCLight::TYPE_AMBIENT, 0x73FFFFFF, 0.0f, 0.0f);
			m_pSun = lights->Create("mxinspect sun", mxCLight::TYPE_DIRECTIONAL, 0xB3FFF6E8, 0.0f, 0.0f);
			m_pCamera = m_Core.GetCameraManager()->Create("mxinspect camera", 0, 0, m_uWidth, m_uHeight, kFov,
			                                              float(m_uWidth) / float(m_uHeight), 0.1f, 512.0f,
			                                              mxCCamera::PROJECTION_PERSPECTIVE);
			if (!m_pAmbient || !m_pSun || !m_pCamera)
				return false;
			m_pCamera->m_uClearColor = o.uBackground;

			// Far enough back that the bounding sphere fits the narrower of the two angles.
			mxCMatrix turn;
			turn.RotationXYZ(o.fPitch, o.fYaw, 0.0f);
			const mxCVector3 forward = turn.GetRow(2);
			const double halfV = kFov * 0.5 * mxCMatrix::kDegToRad;
			const double halfH = std::atan(std::tan(halfV) * double(m_uWidth) / double(m_uHeight));
			const double half = std::min(halfV, halfH);
			const float radius = m_Sphere.m_fRadius > 0.0f ? m_Sphere.m_fRadius : 1.0f;
			const float distance = float(radius / std::sin(half) * 1.02) / o.fZoom;
			const mxCVector3 eye = m_Sphere.m_vCenter - forward * distance;
			m_pCamera->SetZNear(std::max(0.01f, distance - radius * 1.5f));
			m_pCamera->SetZFar(distance + radius * 2.0f + 1.0f);
			m_pCamera->m_Transform.m_Local.RotationXYZTranslation(o.fPitch, o.fYaw, 0.0f, eye);
			m_pCamera->Update();
			m_pCamera->UpdateFrustum();
			m_Core.GetCameraManager()->SetCurrentCamera(m_pCamera);

			// The sun from above, over the viewer's left shoulder.
			const mxCVector3 right = turn.GetRow(0), up(0, 1, 0);
			m_pSun->m_Transform.m_Local = Along(forward * 0.6f - up * 1.0f + right * 0.55f);
			m_pSun->UpdateTransform();
			m_pAmbient->UpdateTransform();

			// The back buffer keeps no alpha; a picture with a clear background is drawn into a
			// target of its own.
			gfx::Device* device = m_Core.GetD3D()->GetDevice();
			gfx::Surface* target = device->GetBackBuffer();
			if ((o.uBackground >> 24) != 0xFF)
			{
				m_pTarget = device->CreateRenderTarget(m_uWidth, m_uHeight, gfx::EFormat::A8R8G8B8);
				target = m_pTarget ? device->GetTextureSurface(m_pTarget, 0) : nullptr;
				if (!target)
				{
					std::fprintf(stderr, "mxinspect render: no render target: %s\n", gfx::LastError().c_str());
					return false;
				}
				m_pCamera->m_apRenderTargets[0] = target;
			}
			if (!m_pCamera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer))
				return false;
			if (m_pWorld)
				m_pWorld->PrepareRender(false);
			for (mxCLight* light : {m_pAmbient, m_pSun})
			{
				lights->SetCurrentLight(light);
				if (m_pModel)
					m_pModel->Render(true);
				if (m_pWorld)
				{
					// Opaque nearest first, then the transparent farthest first.
					for (const mxCRenderList* list : {&m_pWorld->GetOpaqueList(), &m_pWorld->GetTransparentList()})
						for (uint32_t i = 0; i < list->GetCount(); ++i)
							list->GetMesh(i)->Render();
				}
			}
			lights->SetCurrentLight(nullptr);
			const bool read = device->ReadPixels(target, rgba, width, height);
			m_pCamera->EndRender();
			return read;
		}

	private:
		bool Pose(const SOptions& o)
		{
			std::string name = o.pszAnim;
			mxCFileSystem* files = m_Core.GetFileSystem();
			// A bare name is one of the penguins' shared animations.
			if (!files->FileExists(name.c_str()) && name.find('/') == std::string::npos && !EndsWith(name, ".mfa"))
				name = "players/global/" + name + ".mfa";
			m_pAnimation = m_Core.GetAnimationManager()->Create(name.c_str());
			if (!m_pAnimation)
			{
				std::fprintf(stderr, "mxinspect render: cannot load animation %s\n", o.pszAnim);
				return false;
			}
			if (m_pAnimation->GetObjectCount() != m_pModel->GetNodeCount())
			{
				std::fprintf(stderr, "mxinspect render: animation %s drives %u nodes, the model has %u\n", name.c_str(),
				             m_pAnimation->GetObjectCount(), m_pModel->GetNodeCount());
				return false;
			}
			if (!m_Interpolator.Init(m_pAnimation, 0, m_pAnimation->GetObjectCount() - 1))
				return false;
			m_Interpolator.SetTime(o.fTime, true, true);
			m_pModel->SetAnimationMatrices(m_Interpolator);
			m_pModel->Update(true, true);
			return true;
		}

		mxCCore            m_Core;
		plat::WindowHandle m_pWindow = nullptr;
		mxCModel*          m_pModel = nullptr;
		mxCWorld*          m_pWorld = nullptr;
		mxCAnimation*      m_pAnimation = nullptr;
		mxCInterpolator    m_Interpolator;
		mxCLight*          m_pAmbient = nullptr;
		mxCLight*          m_pSun = nullptr;
		mxCCamera*         m_pCamera = nullptr;
		gfx::Texture*      m_pTarget = nullptr;
		mxCSphere          m_Sphere;
		uint32_t           m_uWidth = 0, m_uHeight = 0;
		bool               m_bCore = false;
	};

	int Render(char** args)
	{
		SOptions o;
		if (!ParseOptions(args, o))
			return kExitUsage;
		// The picture is made offscreen; a desktop session's driver is used when asked for.
		setenv("SDL_VIDEODRIVER", "offscreen", 0);
		CScene scene;
		std::vector<uint8_t> rgba, small;
		uint32_t width = 0, height = 0;
		if (!scene.Open(o) || !scene.Load(o) || !scene.Draw(o, rgba, width, height))
			return kExitMissing;
		scene.Close();
		if (o.uSupersample > 1)
		{
			Downsample(rgba, width, height, o.uSupersample, small);
			rgba.swap(small);
			width /= o.uSupersample;
			height /= o.uSupersample;
		}
		return WritePicture(o.pszOut, rgba, width, height) ? kExitOk : kExitMissing;
	}

	const SCommand kCommands[] = {
		{"render",
		 "FILE --out PNG [--anim ANIM --time T] [--size W H] [--yaw DEG] [--pitch DEG] [--zoom Z] [--background ARGB] "
		 "[--supersample N] [--game DIR]",
		 kAnyArgs, Render,
		 "draws a model or a world (.mfw) with the default effect, an ambient and a sun light, framed from above "
		 "and in front (yaw 180 faces a model's front, 0 is the game camera's heading); writes PNG, or TGA when "
		 "the name ends in .tga; --game reads the game folder DIR instead of the working directory"},
	};
}

const inspect::SCommandGroup inspect::g_RenderCommands = {kCommands, sizeof(kCommands) / sizeof(kCommands[0])};
