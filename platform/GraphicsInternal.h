// GraphicsInternal.h -- what the graphics implementation files share (never included outside platform/).
#pragma once

#include "platform/GraphicsDevice.h"

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>
#include <vector>

struct SDL_Window;

namespace gfx
{
	constexpr uint32_t kMaxStages = 16;       // texture units the device binds
	constexpr uint32_t kFixedStages = 4;      // texture stages the fixed-function emulation blends
	constexpr uint32_t kMaxTargets = 4;
	constexpr uint32_t kClipPlanes = 6;

	struct Texture
	{
		GLuint       uTex = 0;
		GLenum       eTarget = GL_TEXTURE_2D;
		ETextureType eType = ETextureType::Texture2D;
		EFormat      eFormat = EFormat::Unknown;
		uint32_t     uWidth = 0, uHeight = 0, uDepth = 1, uLevels = 1;
		bool         bRenderTarget = false;
		std::vector<Surface*> surfaces;  // render targets: level 0
	};

	struct Surface
	{
		enum EKind { BackBuffer, AutoDepth, TextureLevel, Depth } eKind = BackBuffer;
		GLuint   uRenderbuffer = 0;
		Texture* pOwner = nullptr;
		uint32_t uLevel = 0;
		uint32_t uWidth = 0, uHeight = 0, uSamples = 0;
		EFormat  eFormat = EFormat::Unknown;
		bool     bDead = false;  // its device was reset or it was released
		bool IsDepth() const { return eKind == AutoDepth || eKind == Depth; }
	};

	// A vertex or index buffer. Only a buffer the CPU rewrites keeps a copy of its bytes:
	// dynamic ones, and static ones once they are locked a second time (the first lock
	// after the upload reads the bytes back once). Other static buffers hold their bytes
	// in the GL only; a lock hands out a staging copy of the range that Unlock uploads.
	struct SBuffer
	{
		GLuint               uBuffer = 0;
		uint32_t             uSize = 0;
		bool                 bDynamic = false;
		bool                 bWritten = false;     // bytes reached the GL since creation
		bool                 bKeepCopy = false;    // shadow holds every byte
		std::vector<uint8_t> shadow;               // every byte (dynamic, kept) or the locked range
		uint32_t             uLockOffset = 0, uLockBytes = 0;
		bool                 bLocked = false;
	};

	struct VertexBuffer : SBuffer
	{
	};

	struct IndexBuffer : SBuffer
	{
		bool b32 = true;
	};

	// A declaration owns the vertex array object of its layout, and remembers which buffer,
	// offset and stride its attribute pointers were last set for.
	struct VertexDecl
	{
		std::vector<VertexElement> elements;
		GLuint                     uVao = 0;
		GLuint                     uBoundBuffer = 0;
		size_t                     uBoundOffset = 0;
		uint32_t                   uBoundStride = 0;
		GLuint                     uBoundElements = 0;
		bool                       bLayoutValid = false;
	};

	// What the fixed-function program's uniforms hold now, so that a draw sends only changes.
	struct SFixedUniformCache
	{
		bool  bValid = false;
		float world[16], viewProj[16], tfactor[4];
		GLint stages[8][kFixedStages];
		float halfPixel[2], clip[kClipPlanes][4];
		GLint alphaFunc, alphaRef;
	};

	struct SFixedProgram
	{
		GLuint uProgram = 0;
		GLint  iWorld = -1, iViewProj = -1, iHalfPixel = -1, iClip = -1, iAlphaFunc = -1, iAlphaRef = -1;
		GLint  iTFactor = -1, iColorOp = -1, iColorArg1 = -1, iColorArg2 = -1, iAlphaOp = -1, iAlphaArg1 = -1;
		GLint  iAlphaArg2 = -1, iHasTex = -1, iTexCoord = -1;
	};

	// What a fixed-function program is made for: per stage colour op and arguments, alpha op
	// and arguments, whether a 2D texture is bound and which coordinate set it reads, and
	// whether the alpha test is on. Each such combination gets a program of its own with the
	// values written into it, so a pixel runs only the stages that are set.
	using SFixedKey = std::array<GLint, 8 * kFixedStages + 1>;

	struct SFixedVariant
	{
		SFixedProgram      ff;
		SFixedUniformCache cache;
	};

	// Uniforms every program made by the device carries.
	struct SBuiltinUniforms
	{
		GLint iHalfPixel = -1, iClip = -1, iAlphaFunc = -1, iAlphaRef = -1;
	};

	// What one presented frame cost: draws and the other calls the device issued for them.
	struct SFrameRecord
	{
		float    fMilliseconds;
		uint32_t uDraws, uStateCalls;
		double   fPresentedAt;  // seconds of the monotonic clock
	};

	// Everything a fixed-function user-pointer draw's picture depends on besides its
	// vertices and world transform: consecutive draws with equal keys become one draw.
	struct SBatchKey
	{
		uint32_t    renderStates[static_cast<size_t>(ERenderState::Count)];
		uint32_t    samplerStates[kMaxStages][static_cast<size_t>(ESamplerState::Count)];
		uint32_t    stageStates[kFixedStages][static_cast<size_t>(ETextureStageState::Count)];
		Texture*    textures[kMaxStages];
		float       viewProj[2][16];
		float       clipPlanes[kClipPlanes][4];
		Viewport    viewport;
		Rect        scissor;
		Surface*    targets[kMaxTargets];
		Surface*    pDepthTarget;
		VertexDecl* pDecl;
		uint32_t    uStride;
	};

	struct Device::Impl
	{
		SDL_Window*   pWindow = nullptr;
		void*         pContext = nullptr;
		Device*       pDevice = nullptr;
		PresentParams params;
		Caps          realCaps{}, caps{};
		int           iLossState = 0;  // 0 ok, 1 lost (next test reports it), 2 not reset
		bool          bInScene = false;
		uint32_t      uDefaultPool = 0;

		Surface*              pBackBuffer = nullptr;
		Surface*              pAutoDepth = nullptr;
		std::vector<Surface*> retired;
		GLuint                uFbo = 0, uReadFbo = 0, uResolveFbo = 0, uResolveRb = 0;
		uint32_t              uResolveW = 0, uResolveH = 0;
		Surface*              targets[kMaxTargets] = {};
		Surface*              pDepthTarget = nullptr;
		bool                  bTargetsDirty = true;
		bool                  bTargetsComplete = false;

		uint32_t renderStates[static_cast<size_t>(ERenderState::Count)] = {};
		uint32_t samplerStates[kMaxStages][static_cast<size_t>(ESamplerState::Count)] = {};
		uint32_t stageStates[kFixedStages][static_cast<size_t>(ETextureStageState::Count)] = {};
		bool     bStatesDirty = true;
		// The GL's render states as last sent; unknown after code that sets GL state itself.
		uint32_t appliedStates[static_cast<size_t>(ERenderState::Count)] = {};
		Viewport appliedViewport{};
		Rect     appliedScissor{};
		bool     bStatesUnknown = true;
		bool     samplerDirty[kMaxStages] = {};
		// What the GL sampler objects hold now; a parameter is sent only when it differs.
		uint32_t appliedSamplers[kMaxStages][static_cast<size_t>(ESamplerState::Count)] = {};
		bool     samplerKnown[kMaxStages] = {};
		bool     bAnisotropyExt = false;  // asked once at creation
		Texture* textures[kMaxStages] = {};
		// What the GL has bound on each unit (textures are bound at the draw that needs them).
		Texture* glTextures[kMaxStages] = {};
		GLenum   boundTargets[kMaxStages] = {};
		float    transforms[3][16] = {};
		float    clipPlanes[kClipPlanes][4] = {};
		Viewport viewport{};
		Rect     scissor{};

		VertexDecl*   pDecl = nullptr;
		VertexBuffer* pStream = nullptr;
		uint32_t      uStreamOffset = 0, uStreamStride = 0;
		IndexBuffer*  pIndices = nullptr;
		GLuint        uVao = 0, uUpVbo = 0, uUpIbo = 0;
		GLuint        uCurrentVao = 0;
		// User-pointer draws append to these rings; a full ring is orphaned and starts over.
		uint32_t      uUpVboOffset = 0, uUpIboOffset = 0;
		// The draw being gathered: its key, its vertices (world space, triangle list).
		bool                 bBatch = false;
		SBatchKey            batchKey{};
		std::vector<uint8_t> batchVertices;
		uint32_t             uBatchVertexCount = 0;
		// Released dynamic vertex buffers and index buffers, kept for the next of their size.
		std::vector<VertexBuffer*> parkedVbs;
		std::vector<IndexBuffer*>  parkedIbs;
		size_t                     uParkedBytes = 0;
		GLuint        samplers[kMaxStages] = {};

		SFixedProgram ff;  // the general program: every combination, chosen by uniforms
		SFixedUniformCache ffCache;
		std::map<SFixedKey, SFixedVariant> ffVariants;
		GLuint        uCopyProgram = 0;
		GLint         iCopySampler = -1;
		// While an effect pass is active its program draws, with these built-ins.
		GLuint           uPassProgram = 0;
		SBuiltinUniforms passBuiltins;

		// Counted for the benchmarks; kept and printed only when FLOEBRAWL_FRAME_STATS is set.
		uint32_t                  uFrameDraws = 0, uFrameStateCalls = 0;
		bool                      bKeepStats = false;
		uint64_t                  uLastPresentNs = 0;
		std::vector<SFrameRecord> frameRecords;
		size_t                    uFiguresFrom = 0;  // the first record the figures count
		double                    fFirstPresentS = -1.0, fLastPresentS = -1.0;  // after the process started

		std::vector<Texture*>      liveTextures;
		std::vector<Surface*>      liveDepth;
		std::vector<VertexBuffer*> liveVbs;
		std::vector<IndexBuffer*>  liveIbs;
		std::vector<VertexDecl*>   liveDecls;
		std::vector<Effect*>       liveEffects;
	};

	extern Device::Impl* g_pDevice;

	// Draws the gathered user-pointer draws, if any. Everything that touches the GL other
	// than through a draw calls this first, while the GL still holds the gathered draws' state.
	void FlushBatch(Device::Impl& d);

	// Counts GL calls other than draws, for the frame statistics.
	inline void CountCalls(uint32_t n) { g_pDevice->uFrameStateCalls += n; }

	void SetLastError(const std::string& text);
	// Compiles and links; on failure the messages of both stages come back in log.
	GLuint CompileProgram(const std::string& vertex, const std::string& fragment, std::string& vertexLog,
	                      std::string& fragmentLog, std::string& linkLog);
	void ReadBuiltins(GLuint program, SBuiltinUniforms& b);
	// Uploads half-pixel shift, clip planes and alpha test for the coming draw.
	// cache, when given, holds what the program has already; only changes are sent.
	void ApplyBuiltins(const SBuiltinUniforms& b, bool clipSpacePlanes, SFixedUniformCache* cache);

	// GLSL text the device puts around effect and built-in programs.
	extern const char* const kVertexPrelude;
	extern const char* const kVertexEpilogue;
	extern const char* const kFragmentPrelude;
	extern const char* const kFragmentEpilogue;

	bool MakeFixedProgram(SFixedProgram& ff);
	// The program for one combination of stage settings; false (and no program) when it
	// does not compile, in which case the general program draws.
	bool MakeFixedVariant(const SFixedKey& key, SFixedProgram& ff);
	bool MakeCopyProgram();
	void DestroyEffectObjects(Effect* e);
}
