// GraphicsDevice.h -- the whole graphics contract of the platform layer: adapters, the device, its states, buffers, textures, targets and effects.
//
// The engine keeps Direct3D 9's conventions and this layer keeps them for it on OpenGL 3.3:
//  - matrices are 16 floats, row-major, used with row vectors (p x M), left-handed;
//  - clip-space depth runs 0..1; the window, every render target and every texture have
//    their origin at the top left, and the first row of pixel data is the top row;
//  - pixel centres lie on integer coordinates: a 100 x 50 quad whose corners are at
//    (349.5, 274.5)-(449.5, 324.5) covers exactly the pixels 350-449 x 275-324; a pixel whose
//    centre lies exactly on a top or left edge is drawn, on a bottom or right edge it is not;
//  - front faces are clockwise; the default cull mode culls counter-clockwise triangles;
//  - colours are 32-bit A8R8G8B8 values;
//  - the numbers of the state enums below are Direct3D 9's, because content files store
//    them (particle definitions keep blend factors as numbers).
// Fixed-function drawing (no effect pass active) is emulated by a built-in shader: world,
// view and projection transforms, texture stage colour and alpha operations, alpha test
// and user clip planes (world space there; clip space while an effect pass is active).
//
// Index: values and enums / adapters (System) / Device / Effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx
{
	// ---- values ---------------------------------------------------------------------------

	enum class EFormat : uint32_t
	{
		Unknown = 0,
		A8R8G8B8,  // 32 bits, bytes B G R A in memory
		X8R8G8B8,  // as above, alpha ignored (reads as 255)
		R8G8B8,    // 24 bits, bytes B G R
		R5G6B5,
		A1R5G5B5,
		A4R4G4B4,
		A8,        // alpha only; colour reads as 0
		L8,        // luminance; alpha reads as 255
		A8L8,      // bytes L A
		DXT1,
		DXT3,
		DXT5,
		D24S8,     // depth-stencil surfaces only
		D24X8,
	};

	enum class ETextureType : uint32_t
	{
		Texture2D = 0,
		Volume = 1,
		Cube = 2,
	};

	// Bytes of one row (of blocks, for DXT) and the number of rows (of blocks) of one level.
	size_t FormatRowBytes(EFormat format, uint32_t width);
	uint32_t FormatRows(EFormat format, uint32_t height);
	bool FormatIsCompressed(EFormat format);
	bool FormatHasAlpha(EFormat format);

	enum EClearFlags : uint32_t
	{
		ClearTarget = 1,
		ClearZBuffer = 2,
		ClearStencil = 4,
	};

	enum class ERenderState : uint32_t
	{
		ZEnable,            // bool; default true
		ZWriteEnable,       // bool; default true
		ZFunc,              // ECompare; default LessEqual
		AlphaTestEnable,    // bool; default false
		AlphaRef,           // 0..255; default 0
		AlphaFunc,          // ECompare; default Always
		AlphaBlendEnable,   // bool; default false
		SrcBlend,           // EBlend; default One
		DestBlend,          // EBlend; default Zero
		BlendOp,            // EBlendOp; default Add
		CullMode,           // ECull; default CCW
		ScissorTestEnable,  // bool; default false
		Lighting,           // bool; default true (fixed-function lighting is not emulated: treated as off)
		ClipPlaneEnable,    // bit mask of user clip planes 0..5; default 0
		ColorWriteEnable,   // bits 1 red, 2 green, 4 blue, 8 alpha; default 15
		FillMode,           // EFill; default Solid
		StencilEnable,      // bool; default false
		StencilFunc,        // ECompare; default Always
		StencilRef,         // default 0
		StencilMask,        // default all ones
		StencilWriteMask,   // default all ones
		StencilFail,        // EStencilOp; default Keep
		StencilZFail,
		StencilPass,
		TextureFactor,      // A8R8G8B8 for the TFactor stage argument; default 0xFFFFFFFF
		Count
	};

	enum EBlend : uint32_t
	{
		BlendZero = 1, BlendOne = 2, BlendSrcColor = 3, BlendInvSrcColor = 4, BlendSrcAlpha = 5,
		BlendInvSrcAlpha = 6, BlendDestAlpha = 7, BlendInvDestAlpha = 8, BlendDestColor = 9,
		BlendInvDestColor = 10, BlendSrcAlphaSat = 11,
	};
	enum EBlendOp : uint32_t { BlendOpAdd = 1, BlendOpSubtract = 2, BlendOpRevSubtract = 3, BlendOpMin = 4, BlendOpMax = 5 };
	enum ECull : uint32_t { CullNone = 1, CullCW = 2, CullCCW = 3 };
	enum ECompare : uint32_t
	{
		CmpNever = 1, CmpLess = 2, CmpEqual = 3, CmpLessEqual = 4, CmpGreater = 5, CmpNotEqual = 6,
		CmpGreaterEqual = 7, CmpAlways = 8,
	};
	enum EFill : uint32_t { FillPoint = 1, FillWireframe = 2, FillSolid = 3 };
	enum EStencilOp : uint32_t
	{
		StencilKeep = 1, StencilZero = 2, StencilReplace = 3, StencilIncrSat = 4, StencilDecrSat = 5,
		StencilInvert = 6, StencilIncr = 7, StencilDecr = 8,
	};

	enum class ESamplerState : uint32_t
	{
		AddressU,       // EAddress; default Wrap
		AddressV,
		AddressW,
		BorderColor,    // A8R8G8B8; default 0
		MagFilter,      // EFilter; default Point
		MinFilter,      // default Point
		MipFilter,      // default None
		MaxAnisotropy,  // default 1; used when the minification filter is Anisotropic
		Count
	};
	enum EFilter : uint32_t { FilterNone = 0, FilterPoint = 1, FilterLinear = 2, FilterAnisotropic = 3 };
	enum EAddress : uint32_t { AddressWrap = 1, AddressMirror = 2, AddressClamp = 3, AddressBorder = 4 };

	enum class ETextureStageState : uint32_t
	{
		ColorOp,        // ETextureOp; stage 0 default Modulate, others Disable
		ColorArg1,      // ETextureArg; default Texture
		ColorArg2,      // default Current
		AlphaOp,        // stage 0 default SelectArg1, others Disable
		AlphaArg1,      // default Texture
		AlphaArg2,      // default Current
		TexCoordIndex,  // texture coordinate set (0 or 1); default the stage number
		Count
	};
	enum ETextureOp : uint32_t
	{
		OpDisable = 1, OpSelectArg1 = 2, OpSelectArg2 = 3, OpModulate = 4, OpModulate2x = 5, OpModulate4x = 6,
		OpAdd = 7, OpAddSigned = 8, OpAddSigned2x = 9, OpSubtract = 10,
	};
	// A stage without a texture passes the colour it receives on unchanged, so untextured
	// geometry shows its vertex colour and alpha with the default stage states.
	enum ETextureArg : uint32_t { ArgDiffuse = 0, ArgCurrent = 1, ArgTexture = 2, ArgTFactor = 3 };

	enum class ETransform : uint32_t { World = 0, View = 1, Projection = 2 };

	enum class EPrimitive : uint32_t
	{
		PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6,
	};

	// Vertex declarations: elements of stream 0.
	enum class EDeclType : uint8_t { Float1, Float2, Float3, Float4, Color, UByte4, UByte4N, Short2, Short4 };
	enum class EDeclUsage : uint8_t { Position, BlendWeight, BlendIndices, Normal, TexCoord, Tangent, Binormal, Color };
	struct VertexElement
	{
		uint16_t   uOffset;
		EDeclType  eType;
		EDeclUsage eUsage;
		uint8_t    uUsageIndex;
	};
	// The engine's 88-byte model vertex: position, normal, tangent, binormal, colour, two
	// texture coordinate sets, four blend weights, four blend indices packed as a colour.
	extern const VertexElement kModelVertex[9];
	constexpr uint32_t kModelVertexSize = 88;
	// The 24-byte screen vertex of quads, sprites and particles: position, colour, one uv.
	extern const VertexElement kScreenVertex[3];
	constexpr uint32_t kScreenVertexSize = 24;

	struct Viewport
	{
		uint32_t x, y, width, height;
		float    minZ, maxZ;
	};
	struct Rect
	{
		int32_t left, top, right, bottom;
	};

	struct DisplayMode
	{
		uint32_t width, height;
		uint32_t refreshRate;  // Hz; a mode that reports none counts as 60
		EFormat  format;       // X8R8G8B8 for every 24/32-bit desktop mode
	};

	struct PresentParams
	{
		uint32_t width = 640, height = 480;
		bool     fullscreen = false;
		bool     vsync = true;
		bool     multisample = false;      // non-maskable multisampling
		uint32_t multisampleQuality = 0;   // 0 .. Caps::maxMultisampleQuality
		uint32_t refreshRate = 0;          // full screen only; 0 windowed
		void*    window = nullptr;         // SDL_Window* created with WindowFlags()
	};

	struct Caps
	{
		uint32_t maxTextureWidth, maxTextureHeight, maxVolumeExtent;
		uint32_t maxAnisotropy;
		uint32_t vertexShaderConstants;     // float4 registers
		uint32_t simultaneousRenderTargets;
		uint32_t maxMultisampleQuality;     // quality levels - 1 of non-maskable multisampling
		uint32_t maxUserClipPlanes;
		float    vertexShaderVersion, pixelShaderVersion;
		bool     hardwareVertexProcessing;
	};

	enum class ECooperativeLevel { Ok, Lost, NotReset };

	// Projection builders (row-major, row vectors, left-handed, depth 0..1).
	void PerspectiveFovLH(float out[16], float fovY, float aspect, float zNear, float zFar);
	void OrthoLH(float out[16], float width, float height, float zNear, float zFar);

	// The SDL window flags a window needs so that a device can be created on it.
	uint32_t WindowFlags();
	// Sets the SDL OpenGL attributes (3.3 core); call before the window is created.
	void SetWindowHints();

	struct Texture;
	struct Surface;
	struct VertexBuffer;
	struct IndexBuffer;
	struct VertexDecl;
	class Effect;
	class Device;

	// ---- adapters (stands in for the Direct3D object) ---------------------------------------

	class System
	{
	public:
		// Opens the SDL video subsystem; false (with LastError) when there is none.
		static bool Open();
		static void Close();
		static uint32_t GetAdapterCount();
		static std::string GetAdapterName(uint32_t adapter);
		// Every mode of the adapter, the desktop mode included; refresh 0 reads 60.
		static std::vector<DisplayMode> GetDisplayModes(uint32_t adapter);
		static DisplayMode GetDesktopMode(uint32_t adapter);
		// The one device of the process, or null (with LastError). Release with Device::Release.
		static Device* CreateDevice(uint32_t adapter, const PresentParams& params);
	};

	// Text of the last failure of this layer.
	const std::string& LastError();

	// ---- the device ---------------------------------------------------------------------

	class Device
	{
	public:
		// Destroys the device, every resource still made from it, and the context. The
		// Release functions of a later device only clear pointers to those resources.
		void Release();

		const Caps& GetCaps() const;
		const PresentParams& GetPresentParams() const;
		// Lowers capability values for tests (each field of limit that is not 0 caps the real one).
		void LimitCaps(const Caps& limit);

		// Lost-device protocol. A loss makes every draw, clear and present fail quietly.
		// After ForceLoss the next test reports Lost, later ones NotReset until Reset succeeds.
		ECooperativeLevel TestCooperativeLevel();
		void ForceLoss();
		// Rebuilds the back buffer and depth surface from params and puts every state back to
		// its default. Fails (and the device stays not reset) while render-target textures or
		// depth surfaces made by CreateRenderTarget / CreateDepthSurface still exist.
		bool Reset(const PresentParams& params);
		bool Present();
		// The frames presented from here on are the ones the frame figures (FLOEBRAWL_FRAME_STATS)
		// describe: the program calls this when its loading is over.
		void StartFrameFigures();

		bool BeginScene();
		bool EndScene();
		// Clears the viewport (within the scissor rectangle when the scissor test is on).
		bool Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);

		void SetViewport(const Viewport& vp);
		Viewport GetViewport() const;
		void SetScissorRect(const Rect& r);

		// Valid until the next Reset (older pointers are then refused, never dangling).
		Surface* GetBackBuffer();
		Surface* GetDepthStencilSurface();  // the automatic one
		// Setting render target 0 also sets the viewport to the whole target.
		bool SetRenderTarget(uint32_t index, Surface* surface);
		bool SetDepthStencil(Surface* surface);
		Surface* GetRenderTarget(uint32_t index) const;
		void GetSurfaceSize(const Surface* s, uint32_t& width, uint32_t& height) const;
		// RGBA8 rows, top row first; resolves a multisampled surface first.
		bool ReadPixels(Surface* surface, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);

		void SetRenderState(ERenderState state, uint32_t value);
		uint32_t GetRenderState(ERenderState state) const;
		void SetSamplerState(uint32_t stage, ESamplerState state, uint32_t value);
		uint32_t GetSamplerState(uint32_t stage, ESamplerState state) const;
		void SetTextureStageState(uint32_t stage, ETextureStageState state, uint32_t value);
		uint32_t GetTextureStageState(uint32_t stage, ETextureStageState state) const;
		void SetTexture(uint32_t stage, Texture* texture);  // stages 0..15
		void SetTransform(ETransform which, const float m[16]);
		void GetTransform(ETransform which, float m[16]) const;
		// Plane (a, b, c, d): points with a x + b y + c z + d >= 0 are kept. Planes 0..5.
		void SetClipPlane(uint32_t index, const float plane[4]);
		void GetClipPlane(uint32_t index, float plane[4]) const;

		// Geometry.
		VertexDecl* CreateVertexDecl(const VertexElement* elements, uint32_t count);
		void ReleaseVertexDecl(VertexDecl*& decl);
		void SetVertexDecl(VertexDecl* decl);
		VertexBuffer* CreateVertexBuffer(uint32_t bytes, bool dynamic);
		IndexBuffer* CreateIndexBuffer(uint32_t bytes, bool indices32);
		void ReleaseVertexBuffer(VertexBuffer*& vb);
		void ReleaseIndexBuffer(IndexBuffer*& ib);
		// Locks a byte range (bytes 0 = to the end); the data is uploaded at Unlock.
		void* Lock(VertexBuffer* vb, uint32_t offset, uint32_t bytes);
		void Unlock(VertexBuffer* vb);
		void* Lock(IndexBuffer* ib, uint32_t offset, uint32_t bytes);
		void Unlock(IndexBuffer* ib);
		void SetStreamSource(VertexBuffer* vb, uint32_t offset, uint32_t stride);
		void SetIndices(IndexBuffer* ib);
		bool DrawPrimitive(EPrimitive type, uint32_t startVertex, uint32_t primitiveCount);
		bool DrawIndexedPrimitive(EPrimitive type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
		                          uint32_t startIndex, uint32_t primitiveCount);
		bool DrawPrimitiveUP(EPrimitive type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
		bool DrawIndexedPrimitiveUP(EPrimitive type, uint32_t numVertices, uint32_t primitiveCount,
		                            const void* indices, bool indices32, const void* vertices, uint32_t stride);

		// Textures from pixel data. The data holds, face by face (cube: +x -x +y -y +z -z),
		// level by level, slice by slice, tightly packed rows top row first. Levels 0 makes a
		// whole chain (levels missing from the data are generated; for compressed data the
		// chain stops at the levels given). A target size that differs from the source is
		// reached by filtering; compressed data is then stored as A8R8G8B8.
		struct ImageData
		{
			EFormat        format;
			uint32_t       width, height, depth;  // depth 1 unless volume
			uint32_t       levels;                // levels present in pData (at least 1)
			const uint8_t* pData;
			size_t         size;
		};
		Texture* CreateTexture(ETextureType type, const ImageData& image, uint32_t width, uint32_t height,
		                       uint32_t levels);
		// A render-target texture (one level) and its surface; format A8R8G8B8 or X8R8G8B8.
		Texture* CreateRenderTarget(uint32_t width, uint32_t height, EFormat format);
		Surface* GetTextureSurface(Texture* texture, uint32_t level);
		Surface* CreateDepthSurface(uint32_t width, uint32_t height, EFormat format, bool multisample);
		void ReleaseTexture(Texture*& texture);
		void ReleaseSurface(Surface*& surface);  // depth surfaces from CreateDepthSurface only
		void GetTextureInfo(const Texture* t, ETextureType& type, EFormat& format, uint32_t& width,
		                    uint32_t& height, uint32_t& depth, uint32_t& levels) const;

		// Effects (see platform/EffectParser.h for the text format). Null on failure; messages
		// receives compile errors, and warnings of a successful compile.
		Effect* CreateEffect(const char* name, const void* data, size_t size, std::string& messages);
		void ReleaseEffect(Effect*& effect);

		struct Impl;
	};

	// ---- effects ------------------------------------------------------------------------

	class Effect
	{
	public:
		// Setters by parameter name; a name the effect does not declare is ignored (false).
		// SetMatrix makes the GLSL mat4 equal the given row-major matrix (code writes v * M);
		// SetMatrixTranspose gives GLSL its transpose (code writes M * v, same result).
		bool SetMatrix(const char* name, const float m[16]);
		bool SetMatrixTranspose(const char* name, const float m[16]);
		bool SetMatrixArray(const char* name, const float* m, uint32_t count);
		bool SetVector(const char* name, const float v[4]);
		bool SetVectorArray(const char* name, const float* v, uint32_t count);
		bool SetFloat(const char* name, float f);
		bool SetInt(const char* name, int32_t i);
		// A texture parameter, or a sampler uniform by its own name.
		bool SetTexture(const char* name, Texture* texture);
		bool HasParameter(const char* name) const;

		bool SetTechnique(const char* name);
		bool HasTechnique(const char* name) const;
		const char* GetTechnique() const;
		// Begin saves every render state the technique's passes set; End puts them back.
		bool Begin(uint32_t& passes, bool saveState = true);
		bool BeginPass(uint32_t pass);
		void CommitChanges();  // parameters set inside a pass reach the next draw
		void EndPass();
		void End();
		// Nothing of an effect lives in memory a reset destroys; kept for the protocol.
		void OnLostDevice() {}
		void OnResetDevice() {}

		const std::string& GetName() const;
		struct Impl;
		Impl* m_p = nullptr;
	};
}
