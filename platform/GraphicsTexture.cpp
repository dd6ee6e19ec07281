// GraphicsTexture.cpp -- textures from pixel data, render-target textures and depth surfaces.
#include "platform/GraphicsDevice.h"
#include "platform/GraphicsInternal.h"

#include <algorithm>
#include <cstring>

namespace gfx
{
	namespace
	{
		// Turns pixel data into GL textures and makes the render-target textures and depth
		// surfaces a device draws into. For a texture, the format is mapped to GL terms, the data
		// is checked for length, and each level is then uploaded as it is, drawn to a new size
		// through a temporary framebuffer, or filtered from the level above. The creation methods
		// share the device's state through g_pDevice: they work on texture unit 0 and must mark it
		// as empty afterwards, or a later draw would trust a stale binding. Created objects enter
		// the live lists, and ReleaseTexture accepts only textures found there. Surfaces are not
		// deleted on release but marked dead and moved to the retired list, so a pointer still
		// held elsewhere can be recognised.
		struct SGlFormat
		{
			GLenum internal, format, type;
			GLint  swizzle[4];
			bool   compressed;
		};

		// Fills g with the upload parameters and the channel swizzle for f, and returns false for
		// formats without a colour mapping here, the depth formats among them. The swizzle is not
		// applied to the stored bytes; it takes effect only when a shader samples the texture.
		bool GlFormat(EFormat f, SGlFormat& g)
		{
			const GLint rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
			std::copy(rgba, rgba + 4, g.swizzle);
			g.compressed = false;
			switch (f)
			{
			// With BGRA order and the reversed packed type, a pixel is one 32-bit word with alpha
			// in the top byte: 0x80FF0000 is red at about half alpha. The X8 variant below stores
			// the same word but samples alpha as one, whatever the fourth byte holds.
			case EFormat::A8R8G8B8: g = {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false}; return true;
			case EFormat::X8R8G8B8: g = {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false}; return true;
			case EFormat::R8G8B8: g = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false}; return true;
			case EFormat::R5G6B5: g = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false}; return true;
			case EFormat::A1R5G5B5: g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false}; return true;
			case EFormat::A4R4G4B4: g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false}; return true;
			// One- and two-channel formats sit in red and green, and the swizzle spreads them: A8
			// samples as (0, 0, 0, a), L8 as (l, l, l, 1), and A8L8 takes luminance from its first
			// byte and alpha from its second.
			case EFormat::A8: g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false}; return true;
			case EFormat::L8: g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false}; return true;
			case EFormat::A8L8: g = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false}; return true;
			// Compressed uploads take a byte count instead of a pixel format and type, so those
			// two stay 0.
			case EFormat::DXT1: g = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true}; return true;
			case EFormat::DXT3: g = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true}; return true;
			case EFormat::DXT5: g = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true}; return true;
			default: return false;
			}
		}

		size_t LevelBytes(EFormat f, uint32_t w, uint32_t h, uint32_t depth)
		{
			return FormatRowBytes(f, w) * FormatRows(f, h) * depth;
		}

		// Counts the levels down to 1 x 1 x 1, following the largest side: 300 x 200 gives 300,
		// 150, 75, 37, 18, 9, 4, 2, 1, so 9 levels. Smaller sides stay at 1 once they reach it,
		// which is why callers clamp each shifted side with max(1, ...).
		uint32_t FullChain(uint32_t w, uint32_t h, uint32_t depth)
		{
			uint32_t m = std::max({w, h, depth}), n = 1;
			while (m > 1)
			{
				m >>= 1;
				++n;
			}
			return n;
		}

		// Uploads one level of one face (or the whole volume) from p.
		void Upload(const Texture& t, const SGlFormat& g, GLenum faceTarget, uint32_t level, uint32_t w, uint32_t h,
		            uint32_t depth, const uint8_t* p, size_t bytes)
		{
			// Works on whatever texture is bound to the active unit. Of t only the type is read,
			// so a temporary Texture will do, and faceTarget is ignored for volumes.
			GLint l = static_cast<GLint>(level);
			GLsizei gw = static_cast<GLsizei>(w), gh = static_cast<GLsizei>(h), gd = static_cast<GLsizei>(depth);
			if (t.eType == ETextureType::Volume)
			{
				if (g.compressed)
					glCompressedTexImage3D(GL_TEXTURE_3D, l, g.internal, gw, gh, gd, 0, static_cast<GLsizei>(bytes), p);
				else
					glTexImage3D(GL_TEXTURE_3D, l, static_cast<GLint>(g.internal), gw, gh, gd, 0, g.format, g.type, p);
			}
			else if (g.compressed)
				glCompressedTexImage2D(faceTarget, l, g.internal, gw, gh, 0, static_cast<GLsizei>(bytes), p);
			else
				glTexImage2D(faceTarget, l, static_cast<GLint>(g.internal), gw, gh, 0, g.format, g.type, p);
		}

		// Draws src (level 0, swizzle applied) into level 0 of dst at dst's size.
		void FilterInto(GLuint src, GLenum dstTarget, GLuint dst, uint32_t w, uint32_t h)
		{
			// Needs the copy program and the device's shared vertex array to exist already. It
			// overwrites a good deal of GL state and reports that at the end, rather than saving
			// and restoring each value.
			Device::Impl& d = *g_pDevice;
			GLuint fbo = 0;
			glGenFramebuffers(1, &fbo);
			glBindFramebuffer(GL_FRAMEBUFFER, fbo);
			glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dstTarget, dst, 0);
			GLenum buf = GL_COLOR_ATTACHMENT0;
			glDrawBuffers(1, &buf);
			glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
			// Anything left on from the last draw, such as a scissor box, blending or a partial
			// colour mask, would change or cut off the copied picture.
			glDisable(GL_SCISSOR_TEST);
			glDisable(GL_DEPTH_TEST);
			glDisable(GL_BLEND);
			glDisable(GL_CULL_FACE);
			glDisable(GL_STENCIL_TEST);
			glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
			glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
			for (int i = 0; i < 6; ++i)
				glDisable(GL_CLIP_DISTANCE0 + i);
			glUseProgram(d.uCopyProgram);
			glUniform1i(d.iCopySampler, 0);
			glActiveTexture(GL_TEXTURE0);
			// A bound sampler object overrides the texture's own parameters, so it is removed to
			// let the linear filter and edge clamp set below take effect. The device's sampler for
			// unit 0 goes back after the draw.
			glBindSampler(0, 0);
			glBindTexture(GL_TEXTURE_2D, src);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
			glBindVertexArray(d.uVao);
			d.uCurrentVao = d.uVao;
			// The triangle is drawn without vertex buffers, so no attribute array may stay enabled
			// from an earlier use of this vertex array.
			for (GLuint loc = 0; loc < 16; ++loc)
				glDisableVertexAttribArray(loc);
			glDrawArrays(GL_TRIANGLES, 0, 3);
			glBindTexture(GL_TEXTURE_2D, 0);
			glBindSampler(0, d.samplers[0]);
			glBindFramebuffer(GL_FRAMEBUFFER, d.uFbo);
			glDeleteFramebuffers(1, &fbo);
			// Both flags are needed: one makes the next draw apply its states, the other says that
			// the record of what the GL holds can no longer be compared against.
			d.bStatesDirty = true;
			d.bStatesUnknown = true;
			d.boundTargets[0] = 0;
			d.glTextures[0] = nullptr;
		}

		// Bytes per pixel of the formats whose channels are whole bytes; 0 for packed and
		// compressed ones.
		uint32_t ByteChannels(EFormat f)
		{
			switch (f)
			{
			case EFormat::A8R8G8B8:
			case EFormat::X8R8G8B8: return 4;
			case EFormat::R8G8B8: return 3;
			case EFormat::A8L8: return 2;
			case EFormat::A8:
			case EFormat::L8: return 1;
			// A 0 makes CreateTexture leave missing levels to glGenerateMipmap, or do without them
			// if the format is compressed, because byte-wise averaging would mix the bit fields of
			// packed pixels.
			default: return 0;
			}
		}

		// One mip level from the one above it, as a linear filter sampling each new texel's
		// centre: where a side halves exactly that is the mean of two source texels, so even
		// sizes get a 2 x 2 box. Done here rather than by glGenerateMipmap because a software
		// GL renders that as a draw per level, which costs far more than the arithmetic.
		template <uint32_t kBpp>
		void HalveExactly(const uint8_t* src, uint32_t sw, uint8_t* dst, uint32_t dw, uint32_t dh)
		{
			const size_t srcRow = size_t(sw) * kBpp;
			for (uint32_t y = 0; y < dh; ++y)
			{
				// Destination row y is made from source rows 2y and 2y + 1, and column x from
				// columns 2x and 2x + 1. The source must therefore be exactly twice as large on
				// both sides; Downsample checks this before calling.
				const uint8_t* r0 = src + size_t(2 * y) * srcRow;
				const uint8_t* r1 = r0 + srcRow;
				uint8_t* out = dst + size_t(y) * dw * kBpp;
				for (uint32_t x = 0; x < dw; ++x)
					for (uint32_t c = 0; c < kBpp; ++c)
					{
						const size_t a = size_t(2 * x) * kBpp + c, b = a + kBpp;
						// Adding 2 before the shift rounds to nearest: 1, 2, 2, 2 sum to 7, and (7
						// + 2) >> 2 gives 2, where plain truncation would give 1.
						out[size_t(x) * kBpp + c] = uint8_t((r0[a] + r0[b] + r1[a] + r1[b] + 2u) >> 2);
					}
			}
		}

		// Four-byte texels, two channels per 32-bit lane at a time: the same sums and rounding
		// as the byte loop, at a fraction of its cost on the large pictures.
		void HalveExactly4(const uint8_t* src, uint32_t sw, uint8_t* dst, uint32_t dw, uint32_t dh)
		{
			const size_t srcRow = size_t(sw) * 4;
			constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull, kRound = 0x0002000200020002ull;
			for (uint32_t y = 0; y < dh; ++y)
			{
				const uint8_t* r0 = src + size_t(2 * y) * srcRow;
				const uint8_t* r1 = r0 + srcRow;
				uint8_t* out = dst + size_t(y) * dw * 4;
				for (uint32_t x = 0; x < dw; ++x)
				{
					uint32_t a, b, c, d;
					std::memcpy(&a, r0 + 8 * size_t(x), 4);
					std::memcpy(&b, r0 + 8 * size_t(x) + 4, 4);
					std::memcpy(&c, r1 + 8 * size_t(x), 4);
					std::memcpy(&d, r1 + 8 * size_t(x) + 4, 4);
					// Bytes 0 and 2 in the low half, 1 and 3 in the high half, 16 bits each.
					auto spread = [](uint32_t v) { return (uint64_t(v) | (uint64_t(v) << 24)) & kLanes; };
					// Each 16-bit lane reaches at most 4 * 255 + 2 = 1022, so no carry crosses
					// into its neighbour. The shift does push the two lowest bits of each lane
					// into the top of the lane below, and the second mask removes them.
					const uint64_t sum = ((spread(a) + spread(b) + spread(c) + spread(d) + kRound) >> 2) & kLanes;
					// Undoes the spread: shifting by 24 brings the lanes at bytes 4 and 6 back to
					// bytes 1 and 3. For example, 0x44332211 spreads to 0x0044002200330011 and
					// folds back to the same word.
					const uint32_t texel = uint32_t(sum | (sum >> 24));
					std::memcpy(out + 4 * size_t(x), &texel, 4);
				}
			}
		}

		// Writes a dw x dh level from an sw x sh one, both tightly packed with bpp whole-byte
		// channels. bpp must be 1 to 4, since anything else would land in the one-byte case of the
		// fast path. src and dst must not overlap.
		void Downsample(const uint8_t* src, uint32_t sw, uint32_t sh, uint8_t* dst, uint32_t dw, uint32_t dh,
		                uint32_t bpp)
		{
			const size_t srcRow = size_t(sw) * bpp;
			if (sw == dw * 2 && sh == dh * 2)
			{
				switch (bpp)
				{
				case 4: return HalveExactly4(src, sw, dst, dw, dh);
				case 3: return HalveExactly<3>(src, sw, dst, dw, dh);
				case 2: return HalveExactly<2>(src, sw, dst, dw, dh);
				default: return HalveExactly<1>(src, sw, dst, dw, dh);
				}
			}
			// Odd or unequal halving (a side of 5 becoming 2, or 1 staying 1).
			auto tap = [](uint32_t i, uint32_t from, uint32_t to, uint32_t& i0, uint32_t& i1, float& f)
			{
				// Maps the centre of new texel i into source coordinates. From 5 to 2, i = 0 gives
				// 0.75, so texels 0 and 1 are blended with weight 0.75 on the second, and i = 1
				// gives 3.25, blending 3 and 4. From 1 to 1 the result is 0, and i1 is clamped
				// back to texel 0.
				float s = (float(i) + 0.5f) * float(from) / float(to) - 0.5f;
				s = std::clamp(s, 0.0f, float(from - 1));
				i0 = uint32_t(s);
				i1 = std::min(i0 + 1, from - 1);
				f = s - float(i0);
			};
			for (uint32_t y = 0; y < dh; ++y)
			{
				uint32_t y0, y1;
				float fy;
				tap(y, sh, dh, y0, y1, fy);
				for (uint32_t x = 0; x < dw; ++x)
				{
					uint32_t x0, x1;
					float fx;
					tap(x, sw, dw, x0, x1, fx);
					for (uint32_t c = 0; c < bpp; ++c)
					{
						auto at = [&](uint32_t xx, uint32_t yy) { return float(src[size_t(yy) * srcRow + size_t(xx) * bpp + c]); };
						const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
						const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
						// The added half turns the truncating conversion into rounding to nearest.
						// Interpolated values stay within 0 to 255, so the result fits a byte.
						dst[(size_t(y) * dw + x) * bpp + c] = uint8_t(top + (bottom - top) * fy + 0.5f);
					}
				}
			}
		}

		// Takes p out of the list and keeps the order of the rest. The object itself is not
		// deleted, and a pointer that is not in the list changes nothing.
		template <class T>
		void Forget(std::vector<T*>& list, T* p)
		{
			list.erase(std::remove(list.begin(), list.end(), p), list.end());
		}
	}

	// Builds a texture from img at width x height, where levels = 0 asks for the full chain. On
	// bad input or a GL error it returns null and leaves the reason in SetLastError. All input
	// checks come before the first GL object is made, so those early returns have nothing to free.
	Texture* Device::CreateTexture(ETextureType type, const ImageData& img, uint32_t width, uint32_t height,
	                               uint32_t levels)
	{
		Impl& d = *g_pDevice;
		FlushBatch(d);  // the uploads use texture unit 0
		SGlFormat g{};
		if (!GlFormat(img.format, g) || img.format == EFormat::D24S8 || img.format == EFormat::D24X8)
		{
			SetLastError("unsupported texture format");
			return nullptr;
		}
		uint32_t faces = type == ETextureType::Cube ? 6 : 1;
		uint32_t depth = type == ETextureType::Volume ? std::max(1u, img.depth) : 1;
		// With source sides capped at 65536, a chain has at most 17 levels, so the shifts by level
		// number below never reach the width of the type.
		if (img.width == 0 || img.height == 0 || img.levels == 0 || !img.pData || width == 0 || height == 0 ||
		    img.width > 65536 || img.height > 65536 || depth > 65536)
		{
			SetLastError("empty texture image");
			return nullptr;
		}
		if (type == ETextureType::Cube && (img.width != img.height || width != height))
		{
			SetLastError("cube faces must be square");
			return nullptr;
		}
		// Levels claimed beyond 1 x 1 are ignored and do not count towards the bytes required.
		uint32_t srcLevels = std::min(img.levels, FullChain(img.width, img.height, depth));
		// The data must hold every level of every face it claims; nothing is read past its end.
		size_t need = 0;
		for (uint32_t f = 0; f < faces; ++f)
			for (uint32_t l = 0; l < srcLevels; ++l)
				need += LevelBytes(img.format, std::max(1u, img.width >> l), std::max(1u, img.height >> l),
				                   std::max(1u, depth >> l));
		// Data longer than needed is accepted and the rest is left unread.
		if (img.size < need)
		{
			SetLastError("texture data is shorter than its size says (" + std::to_string(img.size) + " of " +
			             std::to_string(need) + " bytes)");
			return nullptr;
		}
		bool resize = width != img.width || height != img.height;
		if (type == ETextureType::Volume)
			resize = false;  // volumes keep their source size
		uint32_t w = resize ? width : img.width, h = resize ? height : img.height;
		uint32_t full = FullChain(w, h, depth);
		// A request for more levels than the size allows is cut to the full chain.
		uint32_t want = levels == 0 ? full : std::min(levels, full);

		auto* t = new Texture;
		t->eType = type;
		t->eTarget = type == ETextureType::Cube ? GL_TEXTURE_CUBE_MAP : type == ETextureType::Volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
		t->uWidth = w;
		t->uHeight = h;
		t->uDepth = depth;
		t->eFormat = img.format;
		glGenTextures(1, &t->uTex);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(t->eTarget, t->uTex);
		// Source rows are tightly packed. With the GL's default alignment of 4, a three-pixel
		// R8G8B8 row of 9 bytes would be read as 12 and skew the picture.
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

		if (resize)
		{
			// Filtered to the target size: stored uncompressed, the source's swizzle baked in.
			t->eFormat = FormatHasAlpha(img.format) ? EFormat::A8R8G8B8 : EFormat::X8R8G8B8;
			glBindTexture(t->eTarget, t->uTex);
			for (uint32_t f = 0; f < faces; ++f)
			{
				GLenum faceTarget = type == ETextureType::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
				// Storage for every face is allocated before any face is drawn into, because a
				// texture level must exist with its size before it can serve as a framebuffer
				// attachment.
				glTexImage2D(faceTarget, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
				             GL_UNSIGNED_BYTE, nullptr);
			}
			// Faces follow one another in the data, each with its full set of levels, so they all
			// have the same length and face f starts at f * faceStride. Only level 0 of each is
			// used here; smaller source levels do not match the new size.
			size_t faceStride = need / faces;
			for (uint32_t f = 0; f < faces; ++f)
			{
				GLuint src = 0;
				glGenTextures(1, &src);
				glBindTexture(GL_TEXTURE_2D, src);
				Texture tmp;
				tmp.eType = ETextureType::Texture2D;
				Upload(tmp, g, GL_TEXTURE_2D, 0, img.width, img.height, 1, img.pData + f * faceStride,
				       LevelBytes(img.format, img.width, img.height, 1));
				// The source texture has a single level, and limiting the range to it keeps the
				// texture complete. The swizzle set next is what the copy draw reads through.
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
				glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
				GLenum faceTarget = type == ETextureType::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
				FilterInto(src, faceTarget, t->uTex, w, h);
				glDeleteTextures(1, &src);
			}
			// FilterInto and the source uploads changed the binding on unit 0, so the result is
			// bound again before its mip levels are generated.
			glBindTexture(t->eTarget, t->uTex);
			t->uLevels = want;
			if (want > 1)
			{
				glTexParameteri(t->eTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(want - 1));
				glGenerateMipmap(t->eTarget);
			}
		}
		else
		{
			// Levels taken from the data; the rest up to want must be produced. A 256 x 256 image
			// with 3 levels and levels = 0 has want = 9 and upload = 3, leaving 6 to make. With
			// levels = 2 both are 2, and the third source level is skipped.
			uint32_t upload = std::min(srcLevels, want);
			if (g.compressed && want > upload)
				want = upload;  // compressed chains are not generated
			const uint32_t bpp = ByteChannels(img.format);
			// Volumes are left out because Downsample averages within one slice only, while a
			// volume's depth halves from level to level as well.
			if (want > upload && bpp && type != ETextureType::Volume)
			{
				// Each missing level is filtered from the one above it and uploaded at once;
				// two scratch levels are all that is held besides the source.
				std::vector<uint8_t> scratch[2];
				// The level count is set before the first upload so that the GL allocates the
				// whole chain with level 0; set afterwards, a software GL keeps each later
				// level apart until the texture is first drawn.
				glTexParameteri(t->eTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(want - 1));
				const uint8_t* p = img.pData;
				for (uint32_t f = 0; f < faces; ++f)
				{
					GLenum faceTarget = type == ETextureType::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : t->eTarget;
					const uint8_t* above = nullptr;
					// In this branch fewer levels are supplied than wanted, so the loop runs up to
					// want: first through the source levels, then through the filtered ones.
					for (uint32_t l = 0; l < std::max(srcLevels, want); ++l)
					{
						uint32_t lw = std::max(1u, img.width >> l), lh = std::max(1u, img.height >> l);
						size_t bytes = LevelBytes(img.format, lw, lh, 1);
						const uint8_t* level = nullptr;
						if (l < upload)
							level = p;
						else if (l < want)
						{
							// Odd and even levels use different buffers, so resizing this one
							// cannot disturb the level above, which is still being read. The first
							// filtered level reads straight from the source data instead.
							std::vector<uint8_t>& out = scratch[l & 1];
							out.resize(bytes);
							Downsample(above, std::max(1u, img.width >> (l - 1)), std::max(1u, img.height >> (l - 1)),
							           out.data(), lw, lh, bpp);
							level = out.data();
						}
						if (level)
							Upload(*t, g, faceTarget, l, lw, lh, 1, level, bytes);
						// Levels have to be made in order, since each one is the input of the
						// next.
						above = level;
						if (l < srcLevels)
							p += bytes;
					}
				}
				t->uLevels = want;
				glTexParameteriv(t->eTarget, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
			}
			else
			{
				const uint8_t* p = img.pData;
				for (uint32_t f = 0; f < faces; ++f)
				{
					GLenum faceTarget = type == ETextureType::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : t->eTarget;
					// Runs over all source levels even when fewer are wanted, because p has to
					// pass the unused ones to reach the next face.
					for (uint32_t l = 0; l < srcLevels; ++l)
					{
						uint32_t lw = std::max(1u, img.width >> l), lh = std::max(1u, img.height >> l), ld = std::max(1u, depth >> l);
						size_t bytes = LevelBytes(img.format, lw, lh, ld);
						if (l < upload)
							Upload(*t, g, faceTarget, l, lw, lh, ld, p, bytes);
						p += bytes;
					}
				}
				t->uLevels = want;
				// Without this limit the GL would expect levels down to 1 x 1 and treat a shorter
				// chain as incomplete under a mipmapping filter.
				glTexParameteri(t->eTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(want - 1));
				if (want > upload)
				{
					// Generation rewrites every level from 1 up to the maximum set above,
					// including those just uploaded. That is why the loop below sends the supplied
					// ones again, skipping level 0, which generation leaves alone.
					glGenerateMipmap(t->eTarget);
					// Levels the data brought win over generated ones.
					p = img.pData;
					for (uint32_t f = 0; f < faces; ++f)
					{
						GLenum faceTarget = type == ETextureType::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : t->eTarget;
						for (uint32_t l = 0; l < srcLevels; ++l)
						{
							uint32_t lw = std::max(1u, img.width >> l), lh = std::max(1u, img.height >> l), ld = std::max(1u, depth >> l);
							size_t bytes = LevelBytes(img.format, lw, lh, ld);
							if (l > 0 && l < upload)
								Upload(*t, g, faceTarget, l, lw, lh, ld, p, bytes);
							p += bytes;
						}
					}
				}
				glTexParameteriv(t->eTarget, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
			}
		}
		// The cached record for unit 0 is cleared together with the binding, so the next draw that
		// needs a texture there binds it anew.
		glBindTexture(t->eTarget, 0);
		d.boundTargets[0] = 0;
		d.glTextures[0] = nullptr;
		GLenum err = glGetError();
		if (err != GL_NO_ERROR)
		{
			glDeleteTextures(1, &t->uTex);
			delete t;
			SetLastError("the texture could not be created (OpenGL error " + std::to_string(err) + ")");
			return nullptr;
		}
		d.liveTextures.push_back(t);
		return t;
	}

	// Makes a single-level texture with undefined contents, plus the one Surface through which it
	// can be drawn into. The texture keeps that surface in its list, and ReleaseTexture retires it
	// together with the texture.
	Texture* Device::CreateRenderTarget(uint32_t width, uint32_t height, EFormat format)
	{
		Impl& d = *g_pDevice;
		FlushBatch(d);  // the uploads use texture unit 0
		if (width == 0 || height == 0 || width > d.caps.maxTextureWidth || height > d.caps.maxTextureHeight ||
		    (format != EFormat::A8R8G8B8 && format != EFormat::X8R8G8B8))
		{
			SetLastError("render targets are A8R8G8B8 or X8R8G8B8 within the maximum texture size");
			return nullptr;
		}
		auto* t = new Texture;
		t->eFormat = format;
		t->uWidth = width;
		t->uHeight = height;
		t->bRenderTarget = true;
		glGenTextures(1, &t->uTex);
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, t->uTex);
		// An X8R8G8B8 target has no alpha storage, so sampling it yields alpha one without a
		// swizzle.
		glTexImage2D(GL_TEXTURE_2D, 0, format == EFormat::A8R8G8B8 ? GL_RGBA8 : GL_RGB8, static_cast<GLsizei>(width),
		             static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		glBindTexture(GL_TEXTURE_2D, 0);
		d.boundTargets[0] = 0;
		d.glTextures[0] = nullptr;
		auto* s = new Surface;
		s->eKind = Surface::TextureLevel;
		s->pOwner = t;
		s->uWidth = width;
		s->uHeight = height;
		s->eFormat = format;
		t->surfaces.push_back(s);
		// Counts the render targets and depth surfaces that exist; the release methods take them
		// off again.
		++d.uDefaultPool;
		d.liveTextures.push_back(t);
		return t;
	}

	// Returns null for a null texture, for one that is not a render target, and for levels past
	// the surfaces it has, which for textures from CreateRenderTarget means everything but level
	// 0. The texture still owns the result.
	Surface* Device::GetTextureSurface(Texture* t, uint32_t level)
	{
		if (!t || !t->bRenderTarget || level >= t->surfaces.size())
			return nullptr;
		return t->surfaces[level];
	}

	Surface* Device::CreateDepthSurface(uint32_t width, uint32_t height, EFormat format, bool multisample)
	{
		Impl& d = *g_pDevice;
		if (width == 0 || height == 0 || (format != EFormat::D24S8 && format != EFormat::D24X8) ||
		    width > d.caps.maxTextureWidth || height > d.caps.maxTextureHeight)
		{
			SetLastError("depth surfaces are D24S8 or D24X8 within the maximum texture size");
			return nullptr;
		}
		// The sample count follows the back buffer, since renderbuffers attached to one
		// framebuffer must agree on it. Without a back buffer, or when multisampling is not asked
		// for, it is 0 and plain storage is used.
		uint32_t samples = multisample && d.pBackBuffer ? d.pBackBuffer->uSamples : 0;
		auto* s = new Surface;
		s->eKind = Surface::Depth;
		s->uWidth = width;
		s->uHeight = height;
		s->uSamples = samples;
		s->eFormat = format;
		glGenRenderbuffers(1, &s->uRenderbuffer);
		glBindRenderbuffer(GL_RENDERBUFFER, s->uRenderbuffer);
		// Both accepted formats get the same 24-bit depth and 8-bit stencil storage, so D24X8 has
		// stencil bits too.
		if (samples)
			glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), GL_DEPTH24_STENCIL8,
			                                 static_cast<GLsizei>(width), static_cast<GLsizei>(height));
		else
			glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
		glBindRenderbuffer(GL_RENDERBUFFER, 0);
		++d.uDefaultPool;
		d.liveDepth.push_back(s);
		return s;
	}

	// Takes the pointer by reference and always leaves it null. The texture is looked up by
	// address before anything is read from it, so null, or a pointer no longer in the live list,
	// is just cleared.
	void Device::ReleaseTexture(Texture*& t)
	{
		Impl* dev = g_pDevice;
		if (!t || !dev || std::find(dev->liveTextures.begin(), dev->liveTextures.end(), t) == dev->liveTextures.end())
		{
			t = nullptr;
			return;
		}
		Impl& d = *dev;
		// The gathered draws may still use this texture, so they have to reach the GL before it is
		// deleted.
		FlushBatch(d);
		for (uint32_t s = 0; s < kMaxStages; ++s)
		{
			// Two records are cleared per stage: the texture the program has set, and the one the
			// GL really has bound. They can differ, because binding waits until a draw needs it.
			if (d.textures[s] == t)
				SetTexture(s, nullptr);
			// Deleting a bound texture unbinds it.
			if (d.glTextures[s] == t)
			{
				d.glTextures[s] = nullptr;
				d.boundTargets[s] = 0;
			}
		}
		for (Surface* s : t->surfaces)
		{
			for (auto& target : d.targets)
				if (target == s)
				{
					target = nullptr;
					d.bTargetsDirty = true;
				}
			// The surface outlives its texture in the retired list. With bDead set, a later
			// ReleaseSurface on it only clears the caller's pointer.
			s->bDead = true;
			d.retired.push_back(s);
		}
		// The test against zero keeps the unsigned counter from wrapping round.
		if (t->bRenderTarget && d.uDefaultPool > 0)
			--d.uDefaultPool;
		glDeleteTextures(1, &t->uTex);
		Forget(d.liveTextures, t);
		delete t;
		t = nullptr;
	}

	// Releases only live surfaces made by CreateDepthSurface. For the back buffer, the automatic
	// depth surface, a texture's level or a dead surface, it just clears the caller's pointer, as
	// those are not the caller's to free.
	void Device::ReleaseSurface(Surface*& s)
	{
		if (!s)
			return;
		Impl& d = *g_pDevice;
		if (s->eKind != Surface::Depth || s->bDead)
		{
			s = nullptr;
			return;
		}
		// Detaching marks the targets dirty, so the framebuffer is set up again without the
		// deleted renderbuffer.
		if (d.pDepthTarget == s)
		{
			d.pDepthTarget = nullptr;
			d.bTargetsDirty = true;
		}
		glDeleteRenderbuffers(1, &s->uRenderbuffer);
		s->uRenderbuffer = 0;
		s->bDead = true;
		Forget(d.liveDepth, s);
		d.retired.push_back(s);
		if (d.uDefaultPool > 0)
			--d.uDefaultPool;
		s = nullptr;
	}

	void Device::GetTextureInfo(const Texture* t, ETextureType& type, EFormat& format, uint32_t& width, uint32_t& height,
	                            uint32_t& depth, uint32_t& levels) const
	{
		// A null texture reports zero sizes and an unknown format, so every output is written in
		// either case.
		if (!t)
		{
			type = ETextureType::Texture2D;
			format = EFormat::Unknown;
			width = height = depth = levels = 0;
			return;
		}
		type = t->eType;
		// Reports what was stored, not what was supplied: a DXT1 image resized on creation appears
		// here as an uncompressed 32-bit format with its new size.
		format = t->eFormat;
		width = t->uWidth;
		height = t->uHeight;
		depth = t->uDepth;
		levels = t->uLevels;
	}
}
