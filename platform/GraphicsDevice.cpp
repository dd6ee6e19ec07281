// GraphicsDevice.cpp -- the device on OpenGL 3.3: creation, lost/reset, targets, states, buffers and draws.
#include "platform/GraphicsDevice.h"
#include "platform/AddressSanitizer.h"
#include "platform/GraphicsInternal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace gfx
{
	Device::Impl* g_pDevice = nullptr;

	namespace
	{
		std::string g_LastError;
		bool        g_bSystemOpen = false;

		constexpr size_t RS(ERenderState s) { return static_cast<size_t>(s); }
		constexpr size_t SS(ESamplerState s) { return static_cast<size_t>(s); }
		constexpr size_t TS(ETextureStageState s) { return static_cast<size_t>(s); }

		const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

		GLenum Compare(uint32_t c)
		{
			static const GLenum k[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
			return c < 9 ? k[c] : GL_ALWAYS;
		}
		GLenum Blend(uint32_t b)
		{
			static const GLenum k[] = {GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
			                           GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
			                           GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
			return b < 12 ? k[b] : GL_ONE;
		}
		GLenum BlendEq(uint32_t o)
		{
			static const GLenum k[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
			return o < 6 ? k[o] : GL_FUNC_ADD;
		}
		GLenum StencilOp(uint32_t o)
		{
			static const GLenum k[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
			return o < 9 ? k[o] : GL_KEEP;
		}
		GLenum Address(uint32_t a)
		{
			switch (a)
			{
			case AddressMirror: return GL_MIRRORED_REPEAT;
			case AddressClamp: return GL_CLAMP_TO_EDGE;
			case AddressBorder: return GL_CLAMP_TO_BORDER;
			default: return GL_REPEAT;
			}
		}

		void ColorToFloats(uint32_t c, float out[4])
		{
			out[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
			out[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
			out[2] = static_cast<float>(c & 255) / 255.0f;
			out[3] = static_cast<float>((c >> 24) & 255) / 255.0f;
		}

		void Multiply(const float a[16], const float b[16], float out[16])
		{
			for (int r = 0; r < 4; ++r)
				for (int c = 0; c < 4; ++c)
				{
					float s = 0;
					for (int k = 0; k < 4; ++k)
						s += a[r * 4 + k] * b[k * 4 + c];
					out[r * 4 + c] = s;
				}
		}

		uint32_t SamplesFor(const PresentParams& p, const Caps& caps)
		{
			if (!p.multisample)
				return 0;
			uint32_t q = std::min(p.multisampleQuality, caps.maxMultisampleQuality);
			return 2u << q;  // quality 0 = 2 samples, 1 = 4, 2 = 8 ...
		}

		void DefaultStates(Device::Impl& d)
		{
			uint32_t* rs = d.renderStates;
			rs[RS(ERenderState::ZEnable)] = 1;
			rs[RS(ERenderState::ZWriteEnable)] = 1;
			rs[RS(ERenderState::ZFunc)] = CmpLessEqual;
			rs[RS(ERenderState::AlphaTestEnable)] = 0;
			rs[RS(ERenderState::AlphaRef)] = 0;
			rs[RS(ERenderState::AlphaFunc)] = CmpAlways;
			rs[RS(ERenderState::AlphaBlendEnable)] = 0;
			rs[RS(ERenderState::SrcBlend)] = BlendOne;
			rs[RS(ERenderState::DestBlend)] = BlendZero;
			rs[RS(ERenderState::BlendOp)] = BlendOpAdd;
			rs[RS(ERenderState::CullMode)] = CullCCW;
			rs[RS(ERenderState::ScissorTestEnable)] = 0;
			rs[RS(ERenderState::Lighting)] = 1;
			rs[RS(ERenderState::ClipPlaneEnable)] = 0;
			rs[RS(ERenderState::ColorWriteEnable)] = 15;
			rs[RS(ERenderState::FillMode)] = FillSolid;
			rs[RS(ERenderState::StencilEnable)] = 0;
			rs[RS(ERenderState::StencilFunc)] = CmpAlways;
			rs[RS(ERenderState::StencilRef)] = 0;
			rs[RS(ERenderState::StencilMask)] = 0xFFFFFFFFu;
			rs[RS(ERenderState::StencilWriteMask)] = 0xFFFFFFFFu;
			rs[RS(ERenderState::StencilFail)] = StencilKeep;
			rs[RS(ERenderState::StencilZFail)] = StencilKeep;
			rs[RS(ERenderState::StencilPass)] = StencilKeep;
			rs[RS(ERenderState::TextureFactor)] = 0xFFFFFFFFu;
			for (uint32_t s = 0; s < kMaxStages; ++s)
			{
				uint32_t* ss = d.samplerStates[s];
				ss[SS(ESamplerState::AddressU)] = AddressWrap;
				ss[SS(ESamplerState::AddressV)] = AddressWrap;
				ss[SS(ESamplerState::AddressW)] = AddressWrap;
				ss[SS(ESamplerState::BorderColor)] = 0;
				ss[SS(ESamplerState::MagFilter)] = FilterPoint;
				ss[SS(ESamplerState::MinFilter)] = FilterPoint;
				ss[SS(ESamplerState::MipFilter)] = FilterNone;
				ss[SS(ESamplerState::MaxAnisotropy)] = 1;
				d.samplerDirty[s] = true;
			}
			for (uint32_t s = 0; s < kFixedStages; ++s)
			{
				uint32_t* ts = d.stageStates[s];
				ts[TS(ETextureStageState::ColorOp)] = s == 0 ? OpModulate : OpDisable;
				ts[TS(ETextureStageState::ColorArg1)] = ArgTexture;
				ts[TS(ETextureStageState::ColorArg2)] = ArgCurrent;
				ts[TS(ETextureStageState::AlphaOp)] = s == 0 ? OpSelectArg1 : OpDisable;
				ts[TS(ETextureStageState::AlphaArg1)] = ArgTexture;
				ts[TS(ETextureStageState::AlphaArg2)] = ArgCurrent;
				ts[TS(ETextureStageState::TexCoordIndex)] = s;
			}
			for (auto& t : d.transforms)
				std::memcpy(t, kIdentity, sizeof(kIdentity));
			std::memset(d.clipPlanes, 0, sizeof(d.clipPlanes));
			d.bStatesDirty = true;
			d.bStatesUnknown = true;
		}

		Surface* NewRenderbuffer(Surface::EKind kind, uint32_t w, uint32_t h, uint32_t samples, EFormat fmt)
		{
			auto* s = new Surface;
			s->eKind = kind;
			s->uWidth = w;
			s->uHeight = h;
			s->uSamples = samples;
			s->eFormat = fmt;
			glGenRenderbuffers(1, &s->uRenderbuffer);
			glBindRenderbuffer(GL_RENDERBUFFER, s->uRenderbuffer);
			GLenum internal = s->IsDepth() ? GL_DEPTH24_STENCIL8 : GL_RGB8;
			if (samples)
				glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), internal,
				                                 static_cast<GLsizei>(w), static_cast<GLsizei>(h));
			else
				glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
			glBindRenderbuffer(GL_RENDERBUFFER, 0);
			return s;
		}

		void RetireSurface(Device::Impl& d, Surface*& s)
		{
			if (!s)
				return;
			if (s->uRenderbuffer)
				glDeleteRenderbuffers(1, &s->uRenderbuffer);
			s->uRenderbuffer = 0;
			s->bDead = true;
			d.retired.push_back(s);
			s = nullptr;
		}

		bool MakeBackBuffer(Device::Impl& d)
		{
			uint32_t samples = SamplesFor(d.params, d.caps);
			d.pBackBuffer = NewRenderbuffer(Surface::BackBuffer, d.params.width, d.params.height, samples, EFormat::X8R8G8B8);
			d.pAutoDepth = NewRenderbuffer(Surface::AutoDepth, d.params.width, d.params.height, samples, EFormat::D24S8);
			for (auto& t : d.targets)
				t = nullptr;
			d.targets[0] = d.pBackBuffer;
			d.pDepthTarget = d.pAutoDepth;
			d.bTargetsDirty = true;
			d.viewport = {0, 0, d.params.width, d.params.height, 0.0f, 1.0f};
			d.scissor = {0, 0, static_cast<int32_t>(d.params.width), static_cast<int32_t>(d.params.height)};
			return true;
		}

		void ApplyWindowMode(Device::Impl& d)
		{
			SDL_GL_SetSwapInterval(d.params.vsync ? 1 : 0);
			if (!d.pWindow)
				return;
			if (d.params.fullscreen)
			{
				SDL_DisplayMode mode{};
				mode.w = static_cast<int>(d.params.width);
				mode.h = static_cast<int>(d.params.height);
				mode.refresh_rate = static_cast<int>(d.params.refreshRate);
				SDL_SetWindowDisplayMode(d.pWindow, &mode);
				SDL_SetWindowFullscreen(d.pWindow, SDL_WINDOW_FULLSCREEN);
			}
			else
				SDL_SetWindowFullscreen(d.pWindow, 0);
		}

		void AttachSurface(GLenum attachment, Surface* s)
		{
			if (!s || s->bDead)
			{
				glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
				return;
			}
			if (s->eKind == Surface::TextureLevel)
			{
				glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, s->pOwner->uTex,
				                       static_cast<GLint>(s->uLevel));
			}
			else
				glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, s->uRenderbuffer);
		}

		bool BindTargets(Device::Impl& d)
		{
			glBindFramebuffer(GL_FRAMEBUFFER, d.uFbo);
			if (!d.bTargetsDirty)
				return d.bTargetsComplete;
			d.bTargetsDirty = false;
			GLenum buffers[kMaxTargets];
			for (uint32_t i = 0; i < kMaxTargets; ++i)
			{
				// Clear both kinds of attachment first: a texture and a renderbuffer never stay together.
				glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
				AttachSurface(GL_COLOR_ATTACHMENT0 + i, d.targets[i]);
				buffers[i] = d.targets[i] && !d.targets[i]->bDead ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
			}
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
			AttachSurface(GL_DEPTH_STENCIL_ATTACHMENT, d.pDepthTarget);
			glDrawBuffers(kMaxTargets, buffers);
			d.bTargetsComplete = d.targets[0] && !d.targets[0]->bDead &&
			                     glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
			return d.bTargetsComplete;
		}

		GLint MinFilterGl(uint32_t min, uint32_t mip)
		{
			bool linMin = min >= FilterLinear, linMip = mip >= FilterLinear;
			GLenum minGl;
			if (mip == FilterNone)
				minGl = linMin ? GL_LINEAR : GL_NEAREST;
			else if (linMin)
				minGl = linMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
			else
				minGl = linMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
			return static_cast<GLint>(minGl);
		}

		float AnisotropyOf(const Device::Impl& d, const uint32_t* ss)
		{
			return ss[SS(ESamplerState::MinFilter)] == FilterAnisotropic
			           ? static_cast<float>(std::clamp<uint32_t>(ss[SS(ESamplerState::MaxAnisotropy)], 1, d.caps.maxAnisotropy))
			           : 1.0f;
		}

		// Sends the parameters of sampler s that differ from what its GL object holds.
		void ApplySampler(Device::Impl& d, uint32_t s)
		{
			d.samplerDirty[s] = false;
			const uint32_t* ss = d.samplerStates[s];
			uint32_t* as = d.appliedSamplers[s];
			const bool all = !d.samplerKnown[s];
			d.samplerKnown[s] = true;
			GLuint smp = d.samplers[s];
			auto changed = [&](ESamplerState st) { return all || ss[SS(st)] != as[SS(st)]; };
			const bool minChanged = changed(ESamplerState::MinFilter), mipChanged = changed(ESamplerState::MipFilter);
			if (minChanged || mipChanged)
			{
				const bool glMinChanged = all || MinFilterGl(ss[SS(ESamplerState::MinFilter)], ss[SS(ESamplerState::MipFilter)]) !=
				                                     MinFilterGl(as[SS(ESamplerState::MinFilter)], as[SS(ESamplerState::MipFilter)]);
				if (glMinChanged)
				{
					glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER,
					                    MinFilterGl(ss[SS(ESamplerState::MinFilter)], ss[SS(ESamplerState::MipFilter)]));
					CountCalls(1);
				}
			}
			if (changed(ESamplerState::MagFilter) &&
			    (all || (ss[SS(ESamplerState::MagFilter)] >= FilterLinear) != (as[SS(ESamplerState::MagFilter)] >= FilterLinear)))
			{
				glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, ss[SS(ESamplerState::MagFilter)] >= FilterLinear ? GL_LINEAR : GL_NEAREST);
				CountCalls(1);
			}
			static const GLenum kWrap[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
			static const ESamplerState kAddress[3] = {ESamplerState::AddressU, ESamplerState::AddressV, ESamplerState::AddressW};
			for (int i = 0; i < 3; ++i)
				if (changed(kAddress[i]))
				{
					glSamplerParameteri(smp, kWrap[i], static_cast<GLint>(Address(ss[SS(kAddress[i])])));
					CountCalls(1);
				}
			if (changed(ESamplerState::BorderColor))
			{
				float border[4];
				ColorToFloats(ss[SS(ESamplerState::BorderColor)], border);
				glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
				CountCalls(1);
			}
			if (d.bAnisotropyExt && (all || AnisotropyOf(d, ss) != AnisotropyOf(d, as)))
			{
				glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY_EXT, AnisotropyOf(d, ss));
				CountCalls(1);
			}
			std::memcpy(as, ss, sizeof(d.appliedSamplers[s]));
		}

		// The vertex path negates y itself (see the origin at device creation), so GL sees the
		// picture mirrored: what D3D calls clockwise on screen is counter-clockwise to GL
		// (checked by the winding test).
		constexpr GLenum kFrontFace = GL_CCW;

		// Sends the render states, viewport and scissor rectangle that differ from what the GL
		// holds; everything when that is unknown.
		void ApplyRenderStates(Device::Impl& d)
		{
			const uint32_t* rs = d.renderStates;
			uint32_t* as = d.appliedStates;
			const bool all = d.bStatesUnknown;
			auto changed = [&](ERenderState st) { return all || rs[RS(st)] != as[RS(st)]; };
			auto enable = [](GLenum cap, bool on) {
				on ? glEnable(cap) : glDisable(cap);
				CountCalls(1);
			};
			if (changed(ERenderState::ZEnable))
				enable(GL_DEPTH_TEST, rs[RS(ERenderState::ZEnable)] != 0);
			if (changed(ERenderState::ZWriteEnable))
			{
				glDepthMask(rs[RS(ERenderState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
				CountCalls(1);
			}
			if (changed(ERenderState::ZFunc))
			{
				glDepthFunc(Compare(rs[RS(ERenderState::ZFunc)]));
				CountCalls(1);
			}
			if (changed(ERenderState::AlphaBlendEnable))
				enable(GL_BLEND, rs[RS(ERenderState::AlphaBlendEnable)] != 0);
			if (changed(ERenderState::SrcBlend) || changed(ERenderState::DestBlend))
			{
				glBlendFunc(Blend(rs[RS(ERenderState::SrcBlend)]), Blend(rs[RS(ERenderState::DestBlend)]));
				CountCalls(1);
			}
			if (changed(ERenderState::BlendOp))
			{
				glBlendEquation(BlendEq(rs[RS(ERenderState::BlendOp)]));
				CountCalls(1);
			}
			const uint32_t cull = rs[RS(ERenderState::CullMode)];
			if (changed(ERenderState::CullMode))
			{
				enable(GL_CULL_FACE, cull == CullCW || cull == CullCCW);
				glCullFace(cull == CullCW ? GL_FRONT : GL_BACK);
				CountCalls(1);
			}
			if (all)
			{
				glFrontFace(kFrontFace);
				CountCalls(1);
			}
			if (changed(ERenderState::ColorWriteEnable))
			{
				const uint32_t mask = rs[RS(ERenderState::ColorWriteEnable)];
				glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
				CountCalls(1);
			}
			if (changed(ERenderState::FillMode))
			{
				const uint32_t fill = rs[RS(ERenderState::FillMode)];
				glPolygonMode(GL_FRONT_AND_BACK, fill == FillPoint ? GL_POINT : fill == FillWireframe ? GL_LINE : GL_FILL);
				CountCalls(1);
			}
			if (changed(ERenderState::StencilEnable))
				enable(GL_STENCIL_TEST, rs[RS(ERenderState::StencilEnable)] != 0);
			if (changed(ERenderState::StencilFunc) || changed(ERenderState::StencilRef) || changed(ERenderState::StencilMask))
			{
				glStencilFunc(Compare(rs[RS(ERenderState::StencilFunc)]), static_cast<GLint>(rs[RS(ERenderState::StencilRef)]),
				              rs[RS(ERenderState::StencilMask)]);
				CountCalls(1);
			}
			if (changed(ERenderState::StencilFail) || changed(ERenderState::StencilZFail) || changed(ERenderState::StencilPass))
			{
				glStencilOp(StencilOp(rs[RS(ERenderState::StencilFail)]), StencilOp(rs[RS(ERenderState::StencilZFail)]),
				            StencilOp(rs[RS(ERenderState::StencilPass)]));
				CountCalls(1);
			}
			if (changed(ERenderState::StencilWriteMask))
			{
				glStencilMask(rs[RS(ERenderState::StencilWriteMask)]);
				CountCalls(1);
			}
			if (changed(ERenderState::ClipPlaneEnable))
			{
				const uint32_t planes = rs[RS(ERenderState::ClipPlaneEnable)], before = as[RS(ERenderState::ClipPlaneEnable)];
				for (uint32_t i = 0; i < kClipPlanes; ++i)
					if (all || ((planes ^ before) >> i) & 1u)
						enable(GL_CLIP_DISTANCE0 + i, (planes >> i) & 1u);
			}
			const Viewport& vp = d.viewport;
			const Viewport& av = d.appliedViewport;
			if (all || vp.x != av.x || vp.y != av.y || vp.width != av.width || vp.height != av.height)
			{
				glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
				           static_cast<GLsizei>(vp.height));
				CountCalls(1);
			}
			if (all || vp.minZ != av.minZ || vp.maxZ != av.maxZ)
			{
				glDepthRange(vp.minZ, vp.maxZ);
				CountCalls(1);
			}
			if (changed(ERenderState::ScissorTestEnable))
				enable(GL_SCISSOR_TEST, rs[RS(ERenderState::ScissorTestEnable)] != 0);
			const Rect& r = d.scissor;
			const Rect& ar = d.appliedScissor;
			if (all || r.left != ar.left || r.top != ar.top || r.right != ar.right || r.bottom != ar.bottom)
			{
				glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
				CountCalls(1);
			}
			std::memcpy(as, rs, sizeof(d.appliedStates));
			d.appliedViewport = vp;
			d.appliedScissor = r;
			d.bStatesUnknown = false;
			d.bStatesDirty = false;
		}

		GLenum PrimitiveMode(EPrimitive t, uint32_t prims, uint32_t& count)
		{
			switch (t)
			{
			case EPrimitive::PointList: count = prims; return GL_POINTS;
			case EPrimitive::LineList: count = prims * 2; return GL_LINES;
			case EPrimitive::LineStrip: count = prims + 1; return GL_LINE_STRIP;
			case EPrimitive::TriangleStrip: count = prims + 2; return GL_TRIANGLE_STRIP;
			case EPrimitive::TriangleFan: count = prims + 2; return GL_TRIANGLE_FAN;
			default: count = prims * 3; return GL_TRIANGLES;
			}
		}

		GLuint Location(const VertexElement& e)
		{
			switch (e.eUsage)
			{
			case EDeclUsage::Position: return 0;
			case EDeclUsage::Normal: return 1;
			case EDeclUsage::Tangent: return 2;
			case EDeclUsage::Binormal: return 3;
			case EDeclUsage::Color: return e.uUsageIndex == 0 ? 4 : 9;
			case EDeclUsage::TexCoord: return e.uUsageIndex < 2 ? 5 + e.uUsageIndex : std::min<GLuint>(10 + e.uUsageIndex - 2, 15);
			case EDeclUsage::BlendWeight: return 7;
			case EDeclUsage::BlendIndices: return 8;
			}
			return 15;
		}

		void BindVao(Device::Impl& d, GLuint vao)
		{
			if (d.uCurrentVao == vao)
				return;
			glBindVertexArray(vao);
			d.uCurrentVao = vao;
			CountCalls(1);
		}

		// Binds the declaration's vertex array object and points its attributes at buffer,
		// unless they point there already.
		void ApplyVertexLayout(Device::Impl& d, GLuint buffer, size_t baseOffset, uint32_t stride)
		{
			VertexDecl& v = *d.pDecl;
			BindVao(d, v.uVao);
			if (v.bLayoutValid && v.uBoundBuffer == buffer && v.uBoundOffset == baseOffset && v.uBoundStride == stride)
				return;
			glBindBuffer(GL_ARRAY_BUFFER, buffer);
			CountCalls(1 + uint32_t(v.elements.size()));
			for (const auto& e : v.elements)
			{
				GLuint loc = Location(e);
				const void* ptr = reinterpret_cast<const void*>(baseOffset + e.uOffset);
				GLsizei st = static_cast<GLsizei>(stride);
				switch (e.eType)
				{
				case EDeclType::Float1: glVertexAttribPointer(loc, 1, GL_FLOAT, GL_FALSE, st, ptr); break;
				case EDeclType::Float2: glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, st, ptr); break;
				case EDeclType::Float3: glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, st, ptr); break;
				case EDeclType::Float4: glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, st, ptr); break;
				case EDeclType::Color: glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr); break;
				case EDeclType::UByte4: glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, st, ptr); break;
				case EDeclType::UByte4N: glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr); break;
				case EDeclType::Short2: glVertexAttribPointer(loc, 2, GL_SHORT, GL_FALSE, st, ptr); break;
				case EDeclType::Short4: glVertexAttribPointer(loc, 4, GL_SHORT, GL_FALSE, st, ptr); break;
				}
			}
			v.bLayoutValid = true;
			v.uBoundBuffer = buffer;
			v.uBoundOffset = baseOffset;
			v.uBoundStride = stride;
		}

		void BindElements(Device::Impl& d, GLuint buffer)
		{
			VertexDecl& v = *d.pDecl;
			if (v.uBoundElements == buffer)
				return;
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
			v.uBoundElements = buffer;
			CountCalls(1);
		}

		// A deleted buffer's name may come back for a new buffer: no layout may take it for
		// the one it still points at.
		void ForgetBufferInLayouts(Device::Impl& d, GLuint buffer)
		{
			for (VertexDecl* v : d.liveDecls)
			{
				if (v->uBoundBuffer == buffer)
					v->bLayoutValid = false;
				if (v->uBoundElements == buffer)
					v->uBoundElements = ~0u;
			}
		}

		template <class TBuffer>
		void DeleteBuffer(TBuffer* b)
		{
			ForgetBufferInLayouts(*g_pDevice, b->uBuffer);
			glDeleteBuffers(1, &b->uBuffer);
			delete b;
		}

		template <class T, size_t N>
		bool Differs(bool valid, T (&cached)[N], const T* now)
		{
			if (valid && std::memcmp(cached, now, sizeof(cached)) == 0)
				return false;
			std::memcpy(cached, now, sizeof(cached));
			return true;
		}

		void ApplyFixedProgram(Device::Impl& d)
		{
			GLint stages[8][kFixedStages];
			for (uint32_t s = 0; s < kFixedStages; ++s)
			{
				const uint32_t* ts = d.stageStates[s];
				stages[0][s] = static_cast<GLint>(ts[TS(ETextureStageState::ColorOp)]);
				stages[1][s] = static_cast<GLint>(ts[TS(ETextureStageState::ColorArg1)]);
				stages[2][s] = static_cast<GLint>(ts[TS(ETextureStageState::ColorArg2)]);
				stages[3][s] = static_cast<GLint>(ts[TS(ETextureStageState::AlphaOp)]);
				stages[4][s] = static_cast<GLint>(ts[TS(ETextureStageState::AlphaArg1)]);
				stages[5][s] = static_cast<GLint>(ts[TS(ETextureStageState::AlphaArg2)]);
				stages[6][s] = d.textures[s] && d.textures[s]->eType == ETextureType::Texture2D ? 1 : 0;
				stages[7][s] = ts[TS(ETextureStageState::TexCoordIndex)] ? 1 : 0;
			}
			// The stages after the first one that is off never run: they do not tell programs apart.
			uint32_t live = 0;
			while (live < kFixedStages && stages[0][live] > 1)
				++live;
			SFixedKey key{};
			for (int row = 0; row < 8; ++row)
				for (uint32_t s = 0; s < live; ++s)
					key[size_t(row) * kFixedStages + s] = stages[row][s];
			key[8 * kFixedStages] = d.renderStates[RS(ERenderState::AlphaTestEnable)] != 0 ? 1 : 0;

			auto found = d.ffVariants.find(key);
			if (found == d.ffVariants.end())
			{
				SFixedVariant variant;
				if (!MakeFixedVariant(key, variant.ff))
					variant.ff = SFixedProgram{};  // the general program draws this combination
				found = d.ffVariants.emplace(key, variant).first;
				CountCalls(1);
			}
			const bool general = found->second.ff.uProgram == 0;
			const SFixedProgram& ff = general ? d.ff : found->second.ff;
			SFixedUniformCache& c = general ? d.ffCache : found->second.cache;
			glUseProgram(ff.uProgram);
			CountCalls(1);
			float viewProj[16];
			Multiply(d.transforms[1], d.transforms[2], viewProj);
			if (Differs(c.bValid, c.world, d.transforms[0]))
			{
				glUniformMatrix4fv(ff.iWorld, 1, GL_TRUE, d.transforms[0]);
				CountCalls(1);
			}
			if (Differs(c.bValid, c.viewProj, viewProj))
			{
				glUniformMatrix4fv(ff.iViewProj, 1, GL_TRUE, viewProj);
				CountCalls(1);
			}
			float tf[4];
			ColorToFloats(d.renderStates[RS(ERenderState::TextureFactor)], tf);
			if (Differs(c.bValid, c.tfactor, tf))
			{
				glUniform4fv(ff.iTFactor, 1, tf);
				CountCalls(1);
			}
			if (general)
			{
				const GLint locations[8] = {ff.iColorOp, ff.iColorArg1, ff.iColorArg2, ff.iAlphaOp,
				                            ff.iAlphaArg1, ff.iAlphaArg2, ff.iHasTex, ff.iTexCoord};
				for (int i = 0; i < 8; ++i)
					if (!c.bValid || std::memcmp(c.stages[i], stages[i], sizeof(stages[i])) != 0)
					{
						glUniform1iv(locations[i], kFixedStages, stages[i]);
						std::memcpy(c.stages[i], stages[i], sizeof(stages[i]));
						CountCalls(1);
					}
			}
			SBuiltinUniforms b{ff.iHalfPixel, ff.iClip, ff.iAlphaFunc, ff.iAlphaRef};
			ApplyBuiltins(b, false, &c);
			c.bValid = true;
		}

		void BindTextures(Device::Impl& d)
		{
			bool moved = false;
			for (uint32_t s = 0; s < kMaxStages; ++s)
			{
				Texture* t = d.textures[s];
				const GLenum target = t ? t->eTarget : 0;
				if (d.glTextures[s] == t && d.boundTargets[s] == target)
					continue;
				glActiveTexture(GL_TEXTURE0 + s);
				if (d.boundTargets[s] && d.boundTargets[s] != target)
					glBindTexture(d.boundTargets[s], 0);
				if (t)
					glBindTexture(target, t->uTex);
				d.glTextures[s] = t;
				d.boundTargets[s] = target;
				moved = true;
				CountCalls(2);
			}
			if (moved)
				glActiveTexture(GL_TEXTURE0);
		}

		// Everything a draw needs besides its vertices; false when the draw must not happen.
		bool PrepareDraw(Device::Impl& d)
		{
			FlushBatch(d);
			if (d.iLossState != 0 || !d.pDecl)
				return false;
			if (!BindTargets(d))
				return false;
			if (d.bStatesDirty)
				ApplyRenderStates(d);
			for (uint32_t s = 0; s < kMaxStages; ++s)
				if (d.samplerDirty[s])
					ApplySampler(d, s);
			BindTextures(d);
			if (d.uPassProgram)
			{
				CountCalls(1);
				glUseProgram(d.uPassProgram);
				ApplyBuiltins(d.passBuiltins, true, nullptr);
			}
			else
				ApplyFixedProgram(d);
			return true;
		}

		template <class T>
		void Forget(std::vector<T*>& list, T* p)
		{
			list.erase(std::remove(list.begin(), list.end(), p), list.end());
		}

		bool CheckRange(size_t offset, size_t bytes, size_t size) { return offset <= size && bytes <= size - offset; }
	}

	namespace
	{
		uint64_t NowNs()
		{
			timespec ts{};
			clock_gettime(CLOCK_MONOTONIC, &ts);
			return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
		}

		// Seconds since this process started, by the kernel's account (clock ticks since boot).
		double SecondsSinceProcessStart()
		{
			FILE* f = std::fopen("/proc/self/stat", "r");
			if (!f)
				return -1.0;
			char text[1024] = "";
			const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
			std::fclose(f);
			text[n] = 0;
			// Field 22 is the start time; the name in field 2 may hold spaces, so count from its ')'.
			const char* p = std::strrchr(text, ')');
			unsigned long long start = 0;
			for (int field = 2; p && *p && field < 22; ++p)
				if (*p == ' ')
					++field;
			if (!p || std::sscanf(p, "%llu", &start) != 1)
				return -1.0;
			timespec boot{};
			clock_gettime(CLOCK_BOOTTIME, &boot);
			return double(boot.tv_sec) + double(boot.tv_nsec) / 1e9 - double(start) / double(sysconf(_SC_CLK_TCK));
		}

		long PeakResidentKilobytes()
		{
			FILE* f = std::fopen("/proc/self/status", "r");
			if (!f)
				return -1;
			char line[256];
			long kb = -1;
			while (std::fgets(line, sizeof(line), f))
				if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
					break;
			std::fclose(f);
			return kb;
		}

		void RecordFrame(Device::Impl& d)
		{
			const uint64_t now = NowNs();
			if (d.bKeepStats)
			{
				const double since = SecondsSinceProcessStart();
				if (d.fFirstPresentS < 0.0)
					d.fFirstPresentS = since;
				d.fLastPresentS = since;
			}
			if (d.bKeepStats && d.uLastPresentNs)
				d.frameRecords.push_back(
				    {float(double(now - d.uLastPresentNs) / 1e6), d.uFrameDraws, d.uFrameStateCalls, double(now) / 1e9});
			d.uLastPresentNs = now;
			d.uFrameDraws = 0;
			d.uFrameStateCalls = 0;
		}

		// One line on standard error: the benchmarks read it. The first frames (start-up, and
		// the loading screen when the program says where it ended) are left out of the
		// figures; the worst frame says which frame it was.
		void PrintFrameStats(const Device::Impl& d)
		{
			const size_t kSkip = std::max<size_t>(5, d.uFiguresFrom);
			if (!d.bKeepStats)
				return;
			std::fprintf(stderr, "process stats: first_present_ms %.0f last_present_ms %.0f peak_rss_mb %.1f\n",
			             d.fFirstPresentS * 1000.0, d.fLastPresentS * 1000.0, double(PeakResidentKilobytes()) / 1024.0);
			if (d.frameRecords.size() <= kSkip)
				return;
			std::vector<float> times;
			double total = 0, draws = 0, calls = 0;
			size_t worstAt = kSkip;
			for (size_t i = kSkip; i < d.frameRecords.size(); ++i)
			{
				const SFrameRecord& r = d.frameRecords[i];
				times.push_back(r.fMilliseconds);
				total += r.fMilliseconds;
				draws += r.uDraws;
				calls += r.uStateCalls;
				if (r.fMilliseconds > d.frameRecords[worstAt].fMilliseconds)
					worstAt = i;
			}
			// "all" lists every frame first, for finding what a slow one drew.
			const char* mode = std::getenv("FLOEBRAWL_FRAME_STATS");
			if (mode && std::strcmp(mode, "all") == 0)
				for (size_t i = 0; i < d.frameRecords.size(); ++i)
					std::fprintf(stderr, "frame %zu: %.2f ms, %u draws, %u state calls, presented at %.6f s\n", i + 2,
					             double(d.frameRecords[i].fMilliseconds), d.frameRecords[i].uDraws,
					             d.frameRecords[i].uStateCalls, d.frameRecords[i].fPresentedAt);
			const size_t n = times.size();
			std::nth_element(times.begin(), times.begin() + long(n / 2), times.end());
			std::fprintf(stderr,
			             "frame stats: frames %zu fps %.1f median_ms %.2f worst_ms %.2f worst_frame %zu draws %.1f "
			             "state_calls %.1f\n",
			             n, total > 0 ? 1000.0 * double(n) / total : 0.0, double(times[n / 2]),
			             double(d.frameRecords[worstAt].fMilliseconds), worstAt + 2, draws / double(n), calls / double(n));
		}
	}

	// Under AddressSanitizer only: the Mesa driver (swrast_dri.so and its kind) keeps blocks
	// through its own globals and is unloaded before the exit-time leak check, which then
	// finds them unreachable and cannot even name where they came from (the stacks point
	// into an unmapped range). Kept loaded, they stay reachable and the check stays exact.
	static void KeepDriverLoadedForLeakCheck()
	{
#if defined(PLAT_ADDRESS_SANITIZER)
		dl_iterate_phdr(
		    [](dl_phdr_info* info, size_t, void*) {
			    const char* name = info->dlpi_name;
			    const size_t n = name ? std::strlen(name) : 0;
			    if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0)
				    (void)dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
			    return 0;
		    },
		    nullptr);
#endif
	}

	void SetLastError(const std::string& text) { g_LastError = text; }
	const std::string& LastError() { return g_LastError; }

	void ApplyBuiltins(const SBuiltinUniforms& b, bool clipSpacePlanes, SFixedUniformCache* cache)
	{
		Device::Impl& d = *g_pDevice;
		(void)clipSpacePlanes;
		const bool valid = cache && cache->bValid;
		float half[2] = {d.viewport.width ? 1.0f / static_cast<float>(d.viewport.width) : 0.0f,
		                 d.viewport.height ? -1.0f / static_cast<float>(d.viewport.height) : -0.0f};
		if (!cache || Differs(valid, cache->halfPixel, half))
		{
			glUniform2f(b.iHalfPixel, half[0], half[1]);
			CountCalls(1);
		}
		// Disabled planes are also handed over as "keep everything": some drivers keep clipping
		// with a distance the program writes even after the plane is switched off.
		float planes[kClipPlanes][4];
		uint32_t mask = d.renderStates[RS(ERenderState::ClipPlaneEnable)];
		for (uint32_t i = 0; i < kClipPlanes; ++i)
		{
			bool on = (mask >> i) & 1u;
			for (int c = 0; c < 4; ++c)
				planes[i][c] = on ? d.clipPlanes[i][c] : (c == 3 ? 1.0f : 0.0f);
		}
		if (!cache || !valid || std::memcmp(cache->clip, planes, sizeof(planes)) != 0)
		{
			glUniform4fv(b.iClip, kClipPlanes, &planes[0][0]);
			if (cache)
				std::memcpy(cache->clip, planes, sizeof(planes));
			CountCalls(1);
		}
		bool test = d.renderStates[RS(ERenderState::AlphaTestEnable)] != 0;
		const GLint func = test ? static_cast<GLint>(d.renderStates[RS(ERenderState::AlphaFunc)]) : static_cast<GLint>(CmpAlways);
		const GLint ref = static_cast<GLint>(d.renderStates[RS(ERenderState::AlphaRef)] & 255u);
		if (!cache || !valid || cache->alphaFunc != func)
		{
			glUniform1i(b.iAlphaFunc, func);
			CountCalls(1);
		}
		if (!cache || !valid || cache->alphaRef != ref)
		{
			glUniform1i(b.iAlphaRef, ref);
			CountCalls(1);
		}
		if (cache)
		{
			cache->alphaFunc = func;
			cache->alphaRef = ref;
		}
	}

	// ---- formats and helpers ----------------------------------------------------------------

	size_t FormatRowBytes(EFormat f, uint32_t w)
	{
		switch (f)
		{
		case EFormat::A8R8G8B8:
		case EFormat::X8R8G8B8:
		case EFormat::D24S8:
		case EFormat::D24X8: return size_t(w) * 4;
		case EFormat::R8G8B8: return size_t(w) * 3;
		case EFormat::R5G6B5:
		case EFormat::A1R5G5B5:
		case EFormat::A4R4G4B4:
		case EFormat::A8L8: return size_t(w) * 2;
		case EFormat::A8:
		case EFormat::L8: return w;
		case EFormat::DXT1: return size_t((w + 3) / 4) * 8;
		case EFormat::DXT3:
		case EFormat::DXT5: return size_t((w + 3) / 4) * 16;
		default: return 0;
		}
	}
	uint32_t FormatRows(EFormat f, uint32_t h) { return FormatIsCompressed(f) ? (h + 3) / 4 : h; }
	bool FormatIsCompressed(EFormat f) { return f == EFormat::DXT1 || f == EFormat::DXT3 || f == EFormat::DXT5; }
	bool FormatHasAlpha(EFormat f)
	{
		return f == EFormat::A8R8G8B8 || f == EFormat::A1R5G5B5 || f == EFormat::A4R4G4B4 || f == EFormat::A8 ||
		       f == EFormat::A8L8 || f == EFormat::DXT3 || f == EFormat::DXT5 || f == EFormat::DXT1;
	}

	const VertexElement kModelVertex[9] = {
		{0, EDeclType::Float3, EDeclUsage::Position, 0},      {12, EDeclType::Float3, EDeclUsage::Normal, 0},
		{24, EDeclType::Float3, EDeclUsage::Tangent, 0},      {36, EDeclType::Float3, EDeclUsage::Binormal, 0},
		{48, EDeclType::Color, EDeclUsage::Color, 0},         {52, EDeclType::Float2, EDeclUsage::TexCoord, 0},
		{60, EDeclType::Float2, EDeclUsage::TexCoord, 1},     {68, EDeclType::Float4, EDeclUsage::BlendWeight, 0},
		{84, EDeclType::Color, EDeclUsage::BlendIndices, 0},
	};
	const VertexElement kScreenVertex[3] = {
		{0, EDeclType::Float3, EDeclUsage::Position, 0},
		{12, EDeclType::Color, EDeclUsage::Color, 0},
		{16, EDeclType::Float2, EDeclUsage::TexCoord, 0},
	};

	void PerspectiveFovLH(float m[16], float fovY, float aspect, float zn, float zf)
	{
		float ys = 1.0f / std::tan(fovY * 0.5f);
		float xs = ys / aspect;
		float q = zf / (zf - zn);
		const float r[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
		std::memcpy(m, r, sizeof(r));
	}

	void OrthoLH(float m[16], float w, float h, float zn, float zf)
	{
		const float r[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1};
		std::memcpy(m, r, sizeof(r));
	}

	uint32_t WindowFlags() { return SDL_WINDOW_OPENGL; }

	void SetWindowHints()
	{
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		// Depth and multisampling live in the device's own back buffer, not in the window's.
		SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
		SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
		SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
	}

	// ---- System -----------------------------------------------------------------------------

	bool System::Open()
	{
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
		{
			SetLastError(std::string("no video subsystem: ") + SDL_GetError());
			return false;
		}
		g_bSystemOpen = true;
		return true;
	}

	void System::Close()
	{
		if (g_bSystemOpen)
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
		g_bSystemOpen = false;
	}

	uint32_t System::GetAdapterCount()
	{
		int n = SDL_GetNumVideoDisplays();
		return n > 0 ? static_cast<uint32_t>(n) : 0;
	}

	std::string System::GetAdapterName(uint32_t adapter)
	{
		const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
		return name ? name : "";
	}

	DisplayMode System::GetDesktopMode(uint32_t adapter)
	{
		SDL_DisplayMode m{};
		DisplayMode out{0, 0, 60, EFormat::X8R8G8B8};
		if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) == 0)
			out = {static_cast<uint32_t>(std::max(m.w, 0)), static_cast<uint32_t>(std::max(m.h, 0)),
			       m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 60u, EFormat::X8R8G8B8};
		return out;
	}

	std::vector<DisplayMode> System::GetDisplayModes(uint32_t adapter)
	{
		std::vector<DisplayMode> modes;
		auto add = [&](const DisplayMode& m) {
			if (m.width == 0 || m.height == 0)
				return;  // some drivers list an empty placeholder mode
			for (const auto& o : modes)
				if (o.width == m.width && o.height == m.height && o.refreshRate == m.refreshRate)
					return;
			modes.push_back(m);
		};
		int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
		for (int i = 0; i < n; ++i)
		{
			SDL_DisplayMode m{};
			if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &m) != 0)
				continue;
			if (SDL_BITSPERPIXEL(m.format) != 0 && SDL_BITSPERPIXEL(m.format) < 24)
				continue;
			add({static_cast<uint32_t>(std::max(m.w, 0)), static_cast<uint32_t>(std::max(m.h, 0)),
			     m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 60u, EFormat::X8R8G8B8});
		}
		add(GetDesktopMode(adapter));
		return modes;
	}

	Device* System::CreateDevice(uint32_t adapter, const PresentParams& params)
	{
		(void)adapter;
		if (g_pDevice)
		{
			SetLastError("a device exists already");
			return nullptr;
		}
		if (!params.window || params.width == 0 || params.height == 0)
		{
			SetLastError("a device needs a window and a size");
			return nullptr;
		}
		auto* window = static_cast<SDL_Window*>(params.window);
		SetWindowHints();
		SDL_GLContext ctx = SDL_GL_CreateContext(window);
		if (ctx)
			KeepDriverLoadedForLeakCheck();
		if (!ctx)
		{
			SetLastError(std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
			return nullptr;
		}
		if (epoxy_gl_version() < 33 || !(epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")))
		{
			SetLastError("OpenGL 3.3 with clip control is needed");
			SDL_GL_DeleteContext(ctx);
			return nullptr;
		}
		auto* d = new Device::Impl;
		auto* device = new Device;
		d->pDevice = device;
		d->pWindow = window;
		d->pContext = ctx;
		d->params = params;
		const char* stats = std::getenv("FLOEBRAWL_FRAME_STATS");
		d->bKeepStats = stats && *stats && std::strcmp(stats, "0") != 0;
		g_pDevice = d;

		GLint v = 0;
		Caps& c = d->realCaps;
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
		c.maxTextureWidth = c.maxTextureHeight = static_cast<uint32_t>(v);
		glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
		c.maxVolumeExtent = static_cast<uint32_t>(v);
		c.maxAnisotropy = 1;
		d->bAnisotropyExt = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
		                    epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
		if (d->bAnisotropyExt)
		{
			float a = 1;
			glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
			c.maxAnisotropy = static_cast<uint32_t>(a);
		}
		// A software rasteriser's anisotropic sampler costs a jump with the view (a thread
		// worked one tile for up to a second where the floe is minified at a steep angle) and
		// can loop without end on some pixel footprints: one rasteriser thread spins and the
		// frame never finishes (a four-player round froze on an egg in a nest). Its plain
		// trilinear filter is sound, so a software rasteriser is never asked for more.
		if (const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
			for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
				if (std::strstr(renderer, soft))
					c.maxAnisotropy = 1;
		glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &v);
		c.vertexShaderConstants = static_cast<uint32_t>(v) / 4;
		glGetIntegerv(GL_MAX_DRAW_BUFFERS, &v);
		c.simultaneousRenderTargets = std::min<uint32_t>(static_cast<uint32_t>(v), kMaxTargets);
		glGetIntegerv(GL_MAX_SAMPLES, &v);
		uint32_t levels = 0;
		for (int s = 2; s <= v; s *= 2)
			++levels;
		c.maxMultisampleQuality = levels > 0 ? levels - 1 : 0;
		c.maxUserClipPlanes = kClipPlanes;
		c.vertexShaderVersion = 3.0f;
		c.pixelShaderVersion = 3.0f;
		c.hardwareVertexProcessing = true;
		d->caps = c;
		if (levels == 0)
			d->params.multisample = false;
		d->params.multisampleQuality = std::min(d->params.multisampleQuality, c.maxMultisampleQuality);

		// Row 0 of every target is the top row. The vertex path reaches that by negating y
		// rather than by an upper-left clip origin: with that origin drivers (Mesa among them)
		// also flip their tie rule, and a pixel centre on a horizontal edge then goes to the
		// bottom edge instead of the top one. Unflipped, rendering into our framebuffer objects
		// keeps the hardware's own rule, which is Direct3D's top-left rule.
		glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
		glGenVertexArrays(1, &d->uVao);
		glBindVertexArray(d->uVao);
		d->uCurrentVao = d->uVao;
		// What attributes a declaration leaves out read, as in Direct3D: white diffuse colour,
		// (0, 0, 0, 1) for the others. These values belong to the context, not to an array object.
		for (GLuint loc = 0; loc < 16; ++loc)
			if (loc == 4)
				glVertexAttrib4f(loc, 1, 1, 1, 1);
			else
				glVertexAttrib4f(loc, 0, 0, 0, 1);
		glGenBuffers(1, &d->uUpVbo);
		glGenBuffers(1, &d->uUpIbo);
		d->uUpVboOffset = d->uUpIboOffset = 0xFFFFFFF0u;  // the first user-pointer draw makes the rings
		glGenFramebuffers(1, &d->uFbo);
		glGenFramebuffers(1, &d->uReadFbo);
		glGenFramebuffers(1, &d->uResolveFbo);
		glGenSamplers(kMaxStages, d->samplers);
		for (uint32_t s = 0; s < kMaxStages; ++s)
			glBindSampler(s, d->samplers[s]);
		if (!MakeFixedProgram(d->ff) || !MakeCopyProgram())
		{
			std::string why = LastError();
			device->Release();
			SetLastError("the device's built-in programs do not compile: " + why);
			return nullptr;
		}
		DefaultStates(*d);
		MakeBackBuffer(*d);
		ApplyWindowMode(*d);
		return device;
	}

	// ---- Device -----------------------------------------------------------------------------

	void Device::Release()
	{
		Device::Impl* d = g_pDevice;
		if (!d || d->pDevice != this)
			return;
		d->bBatch = false;  // nothing more is drawn
		while (!d->liveEffects.empty())
		{
			Effect* e = d->liveEffects.back();
			ReleaseEffect(e);
		}
		while (!d->liveTextures.empty())
		{
			Texture* t = d->liveTextures.back();
			ReleaseTexture(t);
		}
		while (!d->liveDepth.empty())
		{
			Surface* s = d->liveDepth.back();
			ReleaseSurface(s);
		}
		while (!d->liveVbs.empty())
		{
			VertexBuffer* b = d->liveVbs.back();
			ReleaseVertexBuffer(b);
		}
		while (!d->liveIbs.empty())
		{
			IndexBuffer* b = d->liveIbs.back();
			ReleaseIndexBuffer(b);
		}
		for (VertexBuffer* b : d->parkedVbs)
			DeleteBuffer(b);
		for (IndexBuffer* b : d->parkedIbs)
			DeleteBuffer(b);
		d->parkedVbs.clear();
		d->parkedIbs.clear();
		while (!d->liveDecls.empty())
		{
			VertexDecl* v = d->liveDecls.back();
			ReleaseVertexDecl(v);
		}
		RetireSurface(*d, d->pBackBuffer);
		RetireSurface(*d, d->pAutoDepth);
		for (Surface* s : d->retired)
			delete s;
		if (d->ff.uProgram)
			glDeleteProgram(d->ff.uProgram);
		for (auto& [key, variant] : d->ffVariants)
			if (variant.ff.uProgram)
				glDeleteProgram(variant.ff.uProgram);
		d->ffVariants.clear();
		if (d->uCopyProgram)
			glDeleteProgram(d->uCopyProgram);
		glDeleteSamplers(kMaxStages, d->samplers);
		glDeleteFramebuffers(1, &d->uFbo);
		glDeleteFramebuffers(1, &d->uReadFbo);
		glDeleteFramebuffers(1, &d->uResolveFbo);
		if (d->uResolveRb)
			glDeleteRenderbuffers(1, &d->uResolveRb);
		glDeleteBuffers(1, &d->uUpVbo);
		glDeleteBuffers(1, &d->uUpIbo);
		glDeleteVertexArrays(1, &d->uVao);
		if (d->pWindow)
			SDL_SetWindowFullscreen(d->pWindow, 0);
		SDL_GL_MakeCurrent(d->pWindow, nullptr);
		SDL_GL_DeleteContext(static_cast<SDL_GLContext>(d->pContext));
		PrintFrameStats(*d);
		g_pDevice = nullptr;
		delete d;
		delete this;
	}

	const Caps& Device::GetCaps() const { return g_pDevice->caps; }
	const PresentParams& Device::GetPresentParams() const { return g_pDevice->params; }

	void Device::LimitCaps(const Caps& l)
	{
		Caps& c = g_pDevice->caps;
		const Caps& r = g_pDevice->realCaps;
		auto lim = [](uint32_t real, uint32_t want) { return want ? std::min(real, want) : real; };
		c.maxTextureWidth = lim(r.maxTextureWidth, l.maxTextureWidth);
		c.maxTextureHeight = lim(r.maxTextureHeight, l.maxTextureHeight);
		c.maxVolumeExtent = lim(r.maxVolumeExtent, l.maxVolumeExtent);
		c.maxAnisotropy = lim(r.maxAnisotropy, l.maxAnisotropy);
		c.vertexShaderConstants = lim(r.vertexShaderConstants, l.vertexShaderConstants);
		c.simultaneousRenderTargets = lim(r.simultaneousRenderTargets, l.simultaneousRenderTargets);
		c.maxMultisampleQuality = l.maxMultisampleQuality ? std::min(r.maxMultisampleQuality, l.maxMultisampleQuality)
		                                                  : r.maxMultisampleQuality;
		if (l.pixelShaderVersion > 0)
			c.pixelShaderVersion = std::min(r.pixelShaderVersion, l.pixelShaderVersion);
		if (l.vertexShaderVersion > 0)
			c.vertexShaderVersion = std::min(r.vertexShaderVersion, l.vertexShaderVersion);
	}

	ECooperativeLevel Device::TestCooperativeLevel()
	{
		Impl& d = *g_pDevice;
		if (d.iLossState == 1)
		{
			d.iLossState = 2;
			return ECooperativeLevel::Lost;
		}
		return d.iLossState == 2 ? ECooperativeLevel::NotReset : ECooperativeLevel::Ok;
	}

	void Device::ForceLoss()
	{
		FlushBatch(*g_pDevice);
		g_pDevice->iLossState = 1;
	}

	bool Device::Reset(const PresentParams& params)
	{
		Impl& d = *g_pDevice;
		if (d.uDefaultPool > 0)
		{
			SetLastError("reset refused: " + std::to_string(d.uDefaultPool) +
			             " render targets or depth surfaces still exist");
			if (d.iLossState == 0)
				d.iLossState = 2;
			return false;
		}
		if (!params.width || !params.height)
		{
			SetLastError("reset refused: the back buffer needs a size");
			return false;
		}
		FlushBatch(d);
		void* window = d.params.window;
		d.params = params;
		if (!d.params.window)
			d.params.window = window;
		d.params.multisampleQuality = std::min(d.params.multisampleQuality, d.caps.maxMultisampleQuality);
		RetireSurface(d, d.pBackBuffer);
		RetireSurface(d, d.pAutoDepth);
		for (uint32_t s = 0; s < kMaxStages; ++s)
			SetTexture(s, nullptr);
		d.pDecl = nullptr;
		d.pStream = nullptr;
		d.pIndices = nullptr;
		d.uPassProgram = 0;
		d.bInScene = false;
		DefaultStates(d);
		MakeBackBuffer(d);
		ApplyWindowMode(d);
		d.iLossState = 0;
		return true;
	}

	bool Device::Present()
	{
		Impl& d = *g_pDevice;
		FlushBatch(d);
		if (d.iLossState != 0 || !d.pBackBuffer)
			return false;
		GLuint src = d.uReadFbo;
		glBindFramebuffer(GL_READ_FRAMEBUFFER, d.uReadFbo);
		glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.pBackBuffer->uRenderbuffer);
		GLint w = static_cast<GLint>(d.pBackBuffer->uWidth), h = static_cast<GLint>(d.pBackBuffer->uHeight);
		if (d.pBackBuffer->uSamples)
		{
			if (d.uResolveW != d.pBackBuffer->uWidth || d.uResolveH != d.pBackBuffer->uHeight || !d.uResolveRb)
			{
				if (!d.uResolveRb)
					glGenRenderbuffers(1, &d.uResolveRb);
				glBindRenderbuffer(GL_RENDERBUFFER, d.uResolveRb);
				glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);
				d.uResolveW = d.pBackBuffer->uWidth;
				d.uResolveH = d.pBackBuffer->uHeight;
			}
			glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.uResolveFbo);
			glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.uResolveRb);
			glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
			src = d.uResolveFbo;
		}
		int ww = w, wh = h;
		SDL_GL_GetDrawableSize(d.pWindow, &ww, &wh);
		glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
		glDisable(GL_SCISSOR_TEST);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		// Our rows run top-down, the window's bottom-up: flip while copying.
		glBlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, (ww == w && wh == h) ? GL_NEAREST : GL_LINEAR);
		SDL_GL_SwapWindow(d.pWindow);
		glBindFramebuffer(GL_FRAMEBUFFER, d.uFbo);
		d.bStatesDirty = true;
		d.bStatesUnknown = true;
		RecordFrame(d);
		return true;
	}

	void Device::StartFrameFigures() { g_pDevice->uFiguresFrom = g_pDevice->frameRecords.size(); }

	bool Device::BeginScene()
	{
		Impl& d = *g_pDevice;
		if (d.bInScene)
			return false;
		d.bInScene = true;
		return true;
	}

	bool Device::EndScene()
	{
		Impl& d = *g_pDevice;
		FlushBatch(d);
		if (!d.bInScene)
			return false;
		d.bInScene = false;
		glFlush();
		return true;
	}

	bool Device::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
	{
		Impl& d = *g_pDevice;
		FlushBatch(d);
		if (d.iLossState != 0 || !BindTargets(d))
			return false;
		GLbitfield bits = 0;
		if (flags & ClearTarget)
			bits |= GL_COLOR_BUFFER_BIT;
		bool hasDepth = d.pDepthTarget && !d.pDepthTarget->bDead;
		if ((flags & ClearZBuffer) && hasDepth)
			bits |= GL_DEPTH_BUFFER_BIT;
		if ((flags & ClearStencil) && hasDepth)
			bits |= GL_STENCIL_BUFFER_BIT;
		if (!bits)
			return true;
		const Viewport& vp = d.viewport;
		int32_t l = static_cast<int32_t>(vp.x), t = static_cast<int32_t>(vp.y);
		int32_t r = l + static_cast<int32_t>(vp.width), b = t + static_cast<int32_t>(vp.height);
		if (d.renderStates[RS(ERenderState::ScissorTestEnable)])
		{
			l = std::max(l, d.scissor.left);
			t = std::max(t, d.scissor.top);
			r = std::min(r, d.scissor.right);
			b = std::min(b, d.scissor.bottom);
		}
		if (r <= l || b <= t)
			return true;
		glEnable(GL_SCISSOR_TEST);
		glScissor(l, t, r - l, b - t);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		glDepthMask(GL_TRUE);
		glStencilMask(0xFFFFFFFFu);
		float c[4];
		ColorToFloats(color, c);
		glClearColor(c[0], c[1], c[2], c[3]);
		glClearDepth(std::clamp(z, 0.0f, 1.0f));
		glClearStencil(static_cast<GLint>(stencil));
		glClear(bits);
		d.bStatesDirty = true;
		d.bStatesUnknown = true;
		return true;
	}

	void Device::SetViewport(const Viewport& vp)
	{
		g_pDevice->viewport = vp;
		g_pDevice->bStatesDirty = true;
	}
	Viewport Device::GetViewport() const { return g_pDevice->viewport; }
	void Device::SetScissorRect(const Rect& r)
	{
		g_pDevice->scissor = r;
		g_pDevice->bStatesDirty = true;
	}

	Surface* Device::GetBackBuffer() { return g_pDevice->pBackBuffer; }
	Surface* Device::GetDepthStencilSurface() { return g_pDevice->pAutoDepth; }

	bool Device::SetRenderTarget(uint32_t index, Surface* s)
	{
		Impl& d = *g_pDevice;
		if (index >= d.caps.simultaneousRenderTargets || (s && (s->bDead || s->IsDepth())) || (index == 0 && !s))
			return false;
		d.targets[index] = s;
		d.bTargetsDirty = true;
		if (index == 0)
		{
			d.viewport = {0, 0, s->uWidth, s->uHeight, 0.0f, 1.0f};
			d.bStatesDirty = true;
		}
		return true;
	}

	bool Device::SetDepthStencil(Surface* s)
	{
		Impl& d = *g_pDevice;
		if (s && (s->bDead || !s->IsDepth()))
			return false;
		d.pDepthTarget = s;
		d.bTargetsDirty = true;
		return true;
	}

	Surface* Device::GetRenderTarget(uint32_t index) const
	{
		return index < kMaxTargets ? g_pDevice->targets[index] : nullptr;
	}

	void Device::GetSurfaceSize(const Surface* s, uint32_t& w, uint32_t& h) const
	{
		w = s ? s->uWidth : 0;
		h = s ? s->uHeight : 0;
	}

	bool Device::ReadPixels(Surface* s, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h)
	{
		Impl& d = *g_pDevice;
		FlushBatch(d);
		w = h = 0;
		if (!s || s->bDead || s->IsDepth())
			return false;
		GLint gw = static_cast<GLint>(s->uWidth), gh = static_cast<GLint>(s->uHeight);
		glBindFramebuffer(GL_READ_FRAMEBUFFER, d.uReadFbo);
		glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
		if (s->eKind == Surface::TextureLevel)
			glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->pOwner->uTex,
			                       static_cast<GLint>(s->uLevel));
		else
			glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->uRenderbuffer);
		GLuint src = d.uReadFbo;
		GLuint tmpFbo = 0, tmpRb = 0;
		if (s->uSamples)
		{
			glGenFramebuffers(1, &tmpFbo);
			glGenRenderbuffers(1, &tmpRb);
			glBindRenderbuffer(GL_RENDERBUFFER, tmpRb);
			glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, gw, gh);
			glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tmpFbo);
			glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, tmpRb);
			glDisable(GL_SCISSOR_TEST);
			glBlitFramebuffer(0, 0, gw, gh, 0, 0, gw, gh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
			src = tmpFbo;
		}
		glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
		glReadBuffer(GL_COLOR_ATTACHMENT0);
		rgba.resize(size_t(gw) * size_t(gh) * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, gw, gh, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
		if (tmpFbo)
		{
			glDeleteFramebuffers(1, &tmpFbo);
			glDeleteRenderbuffers(1, &tmpRb);
		}
		glBindFramebuffer(GL_FRAMEBUFFER, d.uFbo);
		d.bStatesDirty = true;
		d.bStatesUnknown = true;
		w = s->uWidth;
		h = s->uHeight;
		return glGetError() == GL_NO_ERROR;
	}

	void Device::SetRenderState(ERenderState state, uint32_t value)
	{
		if (state >= ERenderState::Count)
			return;
		uint32_t& current = g_pDevice->renderStates[RS(state)];
		if (current == value)
			return;
		current = value;
		g_pDevice->bStatesDirty = true;
	}

	uint32_t Device::GetRenderState(ERenderState state) const
	{
		return state < ERenderState::Count ? g_pDevice->renderStates[RS(state)] : 0;
	}

	void Device::SetSamplerState(uint32_t stage, ESamplerState state, uint32_t value)
	{
		if (stage >= kMaxStages || state >= ESamplerState::Count)
			return;
		uint32_t& current = g_pDevice->samplerStates[stage][SS(state)];
		if (current == value)
			return;
		current = value;
		g_pDevice->samplerDirty[stage] = true;
	}

	uint32_t Device::GetSamplerState(uint32_t stage, ESamplerState state) const
	{
		return stage < kMaxStages && state < ESamplerState::Count ? g_pDevice->samplerStates[stage][SS(state)] : 0;
	}

	void Device::SetTextureStageState(uint32_t stage, ETextureStageState state, uint32_t value)
	{
		if (stage >= kFixedStages || state >= ETextureStageState::Count)
			return;
		g_pDevice->stageStates[stage][TS(state)] = value;
	}

	uint32_t Device::GetTextureStageState(uint32_t stage, ETextureStageState state) const
	{
		return stage < kFixedStages && state < ETextureStageState::Count ? g_pDevice->stageStates[stage][TS(state)] : 0;
	}

	void Device::SetTexture(uint32_t stage, Texture* t)
	{
		if (stage < kMaxStages)
			g_pDevice->textures[stage] = t;  // bound by the next draw
	}

	void Device::SetTransform(ETransform which, const float m[16])
	{
		uint32_t i = static_cast<uint32_t>(which);
		if (i >= 3 || !m)
			return;
		// A matrix with a NaN or an infinity puts every vertex of the next draws out of reach
		// of the rasteriser's arithmetic; the last sound matrix stays instead.
		for (int k = 0; k < 16; ++k)
			if (!std::isfinite(m[k]))
			{
				SetLastError("a transform with a non-finite element was refused");
				return;
			}
		std::memcpy(g_pDevice->transforms[i], m, sizeof(float) * 16);
	}

	void Device::GetTransform(ETransform which, float m[16]) const
	{
		uint32_t i = static_cast<uint32_t>(which);
		if (i < 3)
			std::memcpy(m, g_pDevice->transforms[i], sizeof(float) * 16);
	}

	void Device::SetClipPlane(uint32_t index, const float plane[4])
	{
		if (index < kClipPlanes && plane)
			std::memcpy(g_pDevice->clipPlanes[index], plane, sizeof(float) * 4);
	}

	void Device::GetClipPlane(uint32_t index, float plane[4]) const
	{
		if (index < kClipPlanes && plane)
			std::memcpy(plane, g_pDevice->clipPlanes[index], sizeof(float) * 4);
	}

	// ---- geometry ---------------------------------------------------------------------------

	VertexDecl* Device::CreateVertexDecl(const VertexElement* elements, uint32_t count)
	{
		if (!elements || count == 0 || count > 16)
		{
			SetLastError("a vertex declaration needs 1 to 16 elements");
			return nullptr;
		}
		Impl& d = *g_pDevice;
		FlushBatch(d);
		auto* v = new VertexDecl;
		v->elements.assign(elements, elements + count);
		// The attributes a declaration uses are switched on once, in its own array object;
		// the others stay off and read the constant values set at device creation.
		glGenVertexArrays(1, &v->uVao);
		BindVao(d, v->uVao);
		for (const auto& e : v->elements)
			glEnableVertexAttribArray(Location(e));
		d.liveDecls.push_back(v);
		return v;
	}

	void Device::ReleaseVertexDecl(VertexDecl*& v)
	{
		if (!v)
			return;
		Impl& d = *g_pDevice;
		FlushBatch(d);
		if (d.pDecl == v)
			d.pDecl = nullptr;
		if (d.uCurrentVao == v->uVao)
			BindVao(d, d.uVao);
		glDeleteVertexArrays(1, &v->uVao);
		Forget(d.liveDecls, v);
		delete v;
		v = nullptr;
	}

	void Device::SetVertexDecl(VertexDecl* v) { g_pDevice->pDecl = v; }

	namespace
	{
		// Released buffers wait here for a new one of their size (emitters come and go with
		// the same counts); past this many bytes the oldest go for good.
		constexpr size_t kMaxParkedBytes = 16u << 20;

		// Uploads go through the copy-write binding: it belongs to no vertex array object,
		// so no layout's element binding changes under it.
		void Upload(SBuffer& b, uint32_t offset, uint32_t bytes, const void* data)
		{
			glBindBuffer(GL_COPY_WRITE_BUFFER, b.uBuffer);
			if (offset == 0 && bytes == b.uSize)
				// The whole buffer: new storage, so nothing waits for draws still reading the old.
				glBufferData(GL_COPY_WRITE_BUFFER, bytes, data, b.bDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
			else
			{
				if (!b.bWritten)
				{
					// Never written: the rest of a new buffer reads as zeros.
					std::vector<uint8_t> zeros(b.uSize, 0);
					glBufferData(GL_COPY_WRITE_BUFFER, b.uSize, zeros.data(), b.bDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
				}
				glBufferSubData(GL_COPY_WRITE_BUFFER, offset, bytes, data);
			}
			CountCalls(2);
			b.bWritten = true;
		}

		// A new buffer, or a parked one of the same kind and size made new again.
		template <class TBuffer>
		TBuffer* TakeBuffer(std::vector<TBuffer*>& parked, uint32_t bytes, bool dynamic)
		{
			Device::Impl& d = *g_pDevice;
			for (auto it = parked.begin(); it != parked.end(); ++it)
				if ((*it)->uSize == bytes && (*it)->bDynamic == dynamic)
				{
					TBuffer* b = *it;
					parked.erase(it);
					d.uParkedBytes -= bytes;
					b->bWritten = false;
					b->bLocked = false;
					if (b->bKeepCopy)
						std::fill(b->shadow.begin(), b->shadow.end(), uint8_t(0));
					return b;
				}
			auto* b = new TBuffer;
			b->uSize = bytes;
			b->bDynamic = dynamic;
			b->bKeepCopy = dynamic;
			if (dynamic)
				b->shadow.assign(bytes, 0);
			glGenBuffers(1, &b->uBuffer);
			glBindBuffer(GL_COPY_WRITE_BUFFER, b->uBuffer);
			glBufferData(GL_COPY_WRITE_BUFFER, bytes, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
			return b;
		}

		template <class TBuffer>
		void ParkBuffer(std::vector<TBuffer*>& parked, TBuffer* b)
		{
			Device::Impl& d = *g_pDevice;
			if (b->uSize > kMaxParkedBytes)
			{
				DeleteBuffer(b);
				return;
			}
			parked.push_back(b);
			d.uParkedBytes += b->uSize;
			// The oldest go first, vertex buffers before index buffers.
			while (d.uParkedBytes > kMaxParkedBytes && !d.parkedVbs.empty())
			{
				d.uParkedBytes -= d.parkedVbs.front()->uSize;
				DeleteBuffer(d.parkedVbs.front());
				d.parkedVbs.erase(d.parkedVbs.begin());
			}
			while (d.uParkedBytes > kMaxParkedBytes && !d.parkedIbs.empty())
			{
				d.uParkedBytes -= d.parkedIbs.front()->uSize;
				DeleteBuffer(d.parkedIbs.front());
				d.parkedIbs.erase(d.parkedIbs.begin());
			}
		}
	}

	VertexBuffer* Device::CreateVertexBuffer(uint32_t bytes, bool dynamic)
	{
		if (bytes == 0)
		{
			SetLastError("a vertex buffer needs a size");
			return nullptr;
		}
		VertexBuffer* b = TakeBuffer(g_pDevice->parkedVbs, bytes, dynamic);
		g_pDevice->liveVbs.push_back(b);
		return b;
	}

	IndexBuffer* Device::CreateIndexBuffer(uint32_t bytes, bool indices32)
	{
		if (bytes == 0)
		{
			SetLastError("an index buffer needs a size");
			return nullptr;
		}
		// 32-bit index buffers are parked like dynamic vertex buffers (emitters make and free
		// them); the rare 16-bit ones are always new, so the park holds 32-bit ones only.
		std::vector<IndexBuffer*> none;
		IndexBuffer* b = TakeBuffer(indices32 ? g_pDevice->parkedIbs : none, bytes, false);
		b->b32 = indices32;
		g_pDevice->liveIbs.push_back(b);
		return b;
	}

	void Device::ReleaseVertexBuffer(VertexBuffer*& b)
	{
		if (!b)
			return;
		Impl& d = *g_pDevice;
		if (d.pStream == b)
			d.pStream = nullptr;
		Forget(d.liveVbs, b);
		if (b->bDynamic)
			ParkBuffer(d.parkedVbs, b);
		else
			DeleteBuffer(b);
		b = nullptr;
	}

	void Device::ReleaseIndexBuffer(IndexBuffer*& b)
	{
		if (!b)
			return;
		Impl& d = *g_pDevice;
		if (d.pIndices == b)
			d.pIndices = nullptr;
		Forget(d.liveIbs, b);
		if (b->b32)
			ParkBuffer(d.parkedIbs, b);
		else
			DeleteBuffer(b);
		b = nullptr;
	}

	namespace
	{
		void* LockBuffer(SBuffer* b, uint32_t offset, uint32_t bytes)
		{
			if (!b || b->bLocked)
				return nullptr;
			size_t size = b->uSize;
			if (bytes == 0 && offset <= size)
				bytes = static_cast<uint32_t>(size - offset);
			if (!CheckRange(offset, bytes, size))
			{
				SetLastError("lock outside the buffer");
				return nullptr;
			}
			b->bLocked = true;
			b->uLockOffset = offset;
			b->uLockBytes = bytes;
			if (b->bKeepCopy)
				return b->shadow.data() + offset;
			if (!b->bWritten)
			{
				b->shadow.assign(bytes, 0);
				return b->shadow.data();
			}
			// Locked again after its upload: read the bytes back once and keep them from now on,
			// as a buffer that is rewritten will be again.
			b->shadow.assign(size, 0);
			glBindBuffer(GL_COPY_READ_BUFFER, b->uBuffer);
			glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(size), b->shadow.data());
			b->bKeepCopy = true;
			return b->shadow.data() + offset;
		}

		void UnlockBuffer(SBuffer* b)
		{
			if (!b || !b->bLocked)
				return;
			b->bLocked = false;
			if (b->bKeepCopy)
			{
				if (b->uLockBytes)
					Upload(*b, b->uLockOffset, b->uLockBytes, b->shadow.data() + b->uLockOffset);
				return;
			}
			if (b->uLockBytes)
				Upload(*b, b->uLockOffset, b->uLockBytes, b->shadow.data());
			std::vector<uint8_t>().swap(b->shadow);
		}
	}

	void* Device::Lock(VertexBuffer* vb, uint32_t offset, uint32_t bytes) { return LockBuffer(vb, offset, bytes); }
	void Device::Unlock(VertexBuffer* vb) { UnlockBuffer(vb); }
	void* Device::Lock(IndexBuffer* ib, uint32_t offset, uint32_t bytes) { return LockBuffer(ib, offset, bytes); }
	void Device::Unlock(IndexBuffer* ib) { UnlockBuffer(ib); }

	void Device::SetStreamSource(VertexBuffer* vb, uint32_t offset, uint32_t stride)
	{
		g_pDevice->pStream = vb;
		g_pDevice->uStreamOffset = offset;
		g_pDevice->uStreamStride = stride;
	}

	void Device::SetIndices(IndexBuffer* ib) { g_pDevice->pIndices = ib; }

	bool Device::DrawPrimitive(EPrimitive type, uint32_t startVertex, uint32_t prims)
	{
		Impl& d = *g_pDevice;
		uint32_t count = 0;
		GLenum mode = PrimitiveMode(type, prims, count);
		if (!d.pStream || !d.uStreamStride || prims == 0)
			return false;
		size_t end = d.uStreamOffset + (size_t(startVertex) + count) * d.uStreamStride;
		if (end > d.pStream->uSize || !PrepareDraw(d))
			return false;
		ApplyVertexLayout(d, d.pStream->uBuffer, d.uStreamOffset, d.uStreamStride);
		++d.uFrameDraws;
		glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
		return true;
	}

	bool Device::DrawIndexedPrimitive(EPrimitive type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
	                                  uint32_t startIndex, uint32_t prims)
	{
		(void)minIndex;
		(void)numVertices;
		Impl& d = *g_pDevice;
		uint32_t count = 0;
		GLenum mode = PrimitiveMode(type, prims, count);
		if (!d.pStream || !d.pIndices || !d.uStreamStride || prims == 0)
			return false;
		size_t isize = d.pIndices->b32 ? 4 : 2;
		if (!CheckRange(size_t(startIndex) * isize, size_t(count) * isize, d.pIndices->uSize) || !PrepareDraw(d))
			return false;
		ApplyVertexLayout(d, d.pStream->uBuffer, d.uStreamOffset, d.uStreamStride);
		BindElements(d, d.pIndices->uBuffer);
		++d.uFrameDraws;
		glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), d.pIndices->b32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
		                         reinterpret_cast<const void*>(size_t(startIndex) * isize), baseVertex);
		return true;
	}

	namespace
	{
		constexpr uint32_t kRingBytes = 4u << 20;

		// Appends bytes to a user-pointer ring and returns where they start. The part a
		// draw of this frame may still read is never written again: a full ring gets new
		// storage (the driver keeps the old one until its draws are done), so the writes go
		// unsynchronised. Data larger than the ring gets storage of its own.
		size_t StreamUp(GLenum target, GLuint buffer, uint32_t& offset, const void* data, size_t bytes)
		{
			glBindBuffer(target, buffer);
			if (bytes > kRingBytes)
			{
				glBufferData(target, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
				offset = kRingBytes;  // the next draw starts a fresh ring
				CountCalls(2);
				return 0;
			}
			size_t start = (size_t(offset) + 15) & ~size_t(15);
			if (start + bytes > kRingBytes)
			{
				glBufferData(target, kRingBytes, nullptr, GL_STREAM_DRAW);
				start = 0;
				CountCalls(1);
			}
			void* p = glMapBufferRange(target, GLintptr(start), GLsizeiptr(bytes),
			                           GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
			if (p)
			{
				std::memcpy(p, data, bytes);
				glUnmapBuffer(target);
			}
			else
				glBufferSubData(target, GLintptr(start), GLsizeiptr(bytes), data);
			CountCalls(3);
			offset = uint32_t(start + bytes);
			return start;
		}
	}

	namespace
	{
		void MakeBatchKey(const Device::Impl& d, uint32_t stride, SBatchKey& k)
		{
			std::memset(&k, 0, sizeof(k));
			std::memcpy(k.renderStates, d.renderStates, sizeof(k.renderStates));
			std::memcpy(k.samplerStates, d.samplerStates, sizeof(k.samplerStates));
			std::memcpy(k.stageStates, d.stageStates, sizeof(k.stageStates));
			std::memcpy(k.textures, d.textures, sizeof(k.textures));
			std::memcpy(k.viewProj, d.transforms[1], sizeof(k.viewProj));
			std::memcpy(k.clipPlanes, d.clipPlanes, sizeof(k.clipPlanes));
			k.viewport = d.viewport;
			k.scissor = d.scissor;
			std::memcpy(k.targets, d.targets, sizeof(k.targets));
			k.pDepthTarget = d.pDepthTarget;
			k.pDecl = d.pDecl;
			k.uStride = stride;
		}

		// The offset of a three-float position at the start of each vertex, or -1.
		int PositionOffset(const VertexDecl& v)
		{
			for (const VertexElement& e : v.elements)
				if (e.eUsage == EDeclUsage::Position && e.uUsageIndex == 0)
					return e.eType == EDeclType::Float3 ? int(e.uOffset) : -1;
			return -1;
		}

		// Copies vertex i of the caller's vertices into the batch with its position moved by
		// the (affine) world transform, as the fixed-function vertex path would move it.
		void AppendVertex(Device::Impl& d, const uint8_t* src, uint32_t stride, int positionOffset, const float* w)
		{
			const size_t at = d.batchVertices.size();
			d.batchVertices.insert(d.batchVertices.end(), src, src + stride);
			float p[3];
			std::memcpy(p, src + positionOffset, sizeof(p));
			const float out[3] = {p[0] * w[0] + p[1] * w[4] + p[2] * w[8] + w[12],
			                      p[0] * w[1] + p[1] * w[5] + p[2] * w[9] + w[13],
			                      p[0] * w[2] + p[1] * w[6] + p[2] * w[10] + w[14]};
			std::memcpy(d.batchVertices.data() + at + positionOffset, out, sizeof(out));
			++d.uBatchVertexCount;
		}
	}

	namespace
	{
		// What is known of one channel group of a fixed-function colour: zero everywhere, or not known.
		struct SZero
		{
			bool rgb, alpha;
		};

		SZero ArgZero(uint32_t arg, SZero diffuse, SZero current)
		{
			if (arg == ArgDiffuse)
				return diffuse;
			if (arg == ArgCurrent)
				return current;
			return {false, false};  // a texture or the factor may hold anything
		}

		SZero OpZero(uint32_t op, SZero a, SZero b)
		{
			switch (op)
			{
			case OpSelectArg1: return a;
			case OpSelectArg2: return b;
			case OpModulate:
			case OpModulate2x:
			case OpModulate4x: return {a.rgb || b.rgb, a.alpha || b.alpha};
			case OpAdd: return {a.rgb && b.rgb, a.alpha && b.alpha};
			case OpSubtract: return {a.rgb, a.alpha};
			default: return {false, false};
			}
		}

		// True when a fixed-function draw of these vertices cannot change a single pixel, depth
		// or stencil value: a fully transparent overlay (an unfaded fader, a brightness of 0)
		// blended onto the picture. Such a draw costs a whole screen of pixels on a software
		// rasteriser for nothing, so it is dropped.
		bool IsInvisibleDraw(const Device::Impl& d, const uint8_t* vertices, uint32_t count, uint32_t stride)
		{
			const uint32_t* rs = d.renderStates;
			if (!rs[RS(ERenderState::AlphaBlendEnable)] || rs[RS(ERenderState::BlendOp)] != BlendOpAdd ||
			    rs[RS(ERenderState::StencilEnable)] || (rs[RS(ERenderState::ZEnable)] && rs[RS(ERenderState::ZWriteEnable)]))
				return false;
			const uint32_t src = rs[RS(ERenderState::SrcBlend)], dst = rs[RS(ERenderState::DestBlend)];
			const bool keepsOnZeroAlpha = src == BlendSrcAlpha && dst == BlendInvSrcAlpha;
			const bool addsColour = src == BlendOne && dst == BlendOne;
			if (!keepsOnZeroAlpha && !addsColour)
				return false;
			int colourOffset = -1;
			for (const VertexElement& e : d.pDecl->elements)
				if (e.eUsage == EDeclUsage::Color && e.uUsageIndex == 0 && e.eType == EDeclType::Color)
					colourOffset = int(e.uOffset);
			if (colourOffset < 0 || uint32_t(colourOffset) + 4 > stride)
				return false;
			SZero diffuse{true, true};
			for (uint32_t i = 0; i < count; ++i)
			{
				uint32_t c;
				std::memcpy(&c, vertices + size_t(i) * stride + size_t(colourOffset), sizeof(c));
				diffuse.rgb = diffuse.rgb && (c & 0x00FFFFFFu) == 0;
				diffuse.alpha = diffuse.alpha && (c >> 24) == 0;
			}
			// The stage chain as the programs run it.
			SZero current = diffuse;
			for (uint32_t s = 0; s < kFixedStages; ++s)
			{
				const uint32_t* ts = d.stageStates[s];
				if (ts[TS(ETextureStageState::ColorOp)] <= OpDisable)
					break;
				if (!d.textures[s] || d.textures[s]->eType != ETextureType::Texture2D)
					continue;
				const SZero rgb = OpZero(ts[TS(ETextureStageState::ColorOp)],
				                         ArgZero(ts[TS(ETextureStageState::ColorArg1)], diffuse, current),
				                         ArgZero(ts[TS(ETextureStageState::ColorArg2)], diffuse, current));
				const SZero alpha = ts[TS(ETextureStageState::AlphaOp)] <= OpDisable
				                        ? current
				                        : OpZero(ts[TS(ETextureStageState::AlphaOp)],
				                                 ArgZero(ts[TS(ETextureStageState::AlphaArg1)], diffuse, current),
				                                 ArgZero(ts[TS(ETextureStageState::AlphaArg2)], diffuse, current));
				current = {rgb.rgb, alpha.alpha};
			}
			return keepsOnZeroAlpha ? current.alpha : current.alpha && current.rgb;
		}
	}

	void FlushBatch(Device::Impl& d)
	{
		if (!d.bBatch)
			return;
		d.bBatch = false;
		if (d.uBatchVertexCount == 0)
			return;
		// The GL still holds the state the batch was started with; only the layout is set.
		VertexDecl* current = d.pDecl;
		d.pDecl = d.batchKey.pDecl;
		BindVao(d, d.pDecl->uVao);
		const uint32_t stride = d.batchKey.uStride;
		const size_t at = StreamUp(GL_ARRAY_BUFFER, d.uUpVbo, d.uUpVboOffset, d.batchVertices.data(),
		                           size_t(d.uBatchVertexCount) * stride);
		ApplyVertexLayout(d, d.uUpVbo, at, stride);
		++d.uFrameDraws;
		glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.uBatchVertexCount));
		d.pDecl = current;
		d.batchVertices.clear();
		d.uBatchVertexCount = 0;
	}

	bool Device::DrawPrimitiveUP(EPrimitive type, uint32_t prims, const void* vertices, uint32_t stride)
	{
		Impl& d = *g_pDevice;
		uint32_t count = 0;
		GLenum mode = PrimitiveMode(type, prims, count);
		if (!vertices || !stride || prims == 0)
			return false;
		// Quads (two-triangle strips) and triangle lists of the fixed-function path with an
		// affine world transform are gathered: consecutive ones whose state is the same draw
		// as one list, in their order, so the picture is the one the separate draws make.
		const float* w = d.transforms[0];
		const int positionOffset = d.pDecl ? PositionOffset(*d.pDecl) : -1;
		const bool gather = d.iLossState == 0 && !d.uPassProgram && positionOffset >= 0 &&
		                    uint32_t(positionOffset) + 12 <= stride && w[3] == 0.0f && w[7] == 0.0f &&
		                    w[11] == 0.0f && w[15] == 1.0f &&
		                    ((type == EPrimitive::TriangleStrip && prims == 2) || type == EPrimitive::TriangleList);
		if (gather && IsInvisibleDraw(d, static_cast<const uint8_t*>(vertices), type == EPrimitive::TriangleStrip ? 4 : count,
		                              stride))
		{
			d.pStream = nullptr;
			return true;
		}
		if (gather)
		{
			SBatchKey key;
			MakeBatchKey(d, stride, key);
			if (!d.bBatch || std::memcmp(&key, &d.batchKey, sizeof(key)) != 0)
			{
				FlushBatch(d);
				// The batch's vertices are in world space: the program gets the identity.
				float world[16];
				std::memcpy(world, w, sizeof(world));
				std::memcpy(d.transforms[0], kIdentity, sizeof(kIdentity));
				const bool ready = PrepareDraw(d);
				std::memcpy(d.transforms[0], world, sizeof(world));
				if (!ready)
					return false;
				d.batchKey = key;
				d.bBatch = true;
			}
			const auto* v = static_cast<const uint8_t*>(vertices);
			if (type == EPrimitive::TriangleStrip)
				for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u})  // the strip's second triangle keeps its facing
					AppendVertex(d, v + size_t(i) * stride, stride, positionOffset, w);
			else
				for (uint32_t i = 0; i < count; ++i)
					AppendVertex(d, v + size_t(i) * stride, stride, positionOffset, w);
			d.pStream = nullptr;  // Direct3D forgets the stream after a user-pointer draw
			return true;
		}
		if (!PrepareDraw(d))
			return false;
		BindVao(d, d.pDecl->uVao);
		const size_t at = StreamUp(GL_ARRAY_BUFFER, d.uUpVbo, d.uUpVboOffset, vertices, size_t(count) * stride);
		ApplyVertexLayout(d, d.uUpVbo, at, stride);
		++d.uFrameDraws;
		glDrawArrays(mode, 0, static_cast<GLsizei>(count));
		d.pStream = nullptr;  // Direct3D forgets the stream after a user-pointer draw
		return true;
	}

	bool Device::DrawIndexedPrimitiveUP(EPrimitive type, uint32_t numVertices, uint32_t prims, const void* indices,
	                                    bool indices32, const void* vertices, uint32_t stride)
	{
		Impl& d = *g_pDevice;
		uint32_t count = 0;
		GLenum mode = PrimitiveMode(type, prims, count);
		if (!vertices || !indices || !stride || prims == 0 || numVertices == 0 || !PrepareDraw(d))
			return false;
		size_t isize = indices32 ? 4 : 2;
		// Indices past the vertices given would read outside the caller's memory.
		for (uint32_t i = 0; i < count; ++i)
		{
			uint32_t v = indices32 ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i];
			if (v >= numVertices)
				return false;
		}
		BindVao(d, d.pDecl->uVao);
		const size_t at = StreamUp(GL_ARRAY_BUFFER, d.uUpVbo, d.uUpVboOffset, vertices, size_t(numVertices) * stride);
		ApplyVertexLayout(d, d.uUpVbo, at, stride);
		BindElements(d, d.uUpIbo);
		const size_t iat = StreamUp(GL_ELEMENT_ARRAY_BUFFER, d.uUpIbo, d.uUpIboOffset, indices, size_t(count) * isize);
		++d.uFrameDraws;
		glDrawElements(mode, static_cast<GLsizei>(count), indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
		               reinterpret_cast<const void*>(iat));
		d.pStream = nullptr;
		d.pIndices = nullptr;
		return true;
	}
}
