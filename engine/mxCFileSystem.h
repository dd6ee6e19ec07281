// mxCFileSystem.h -- the engine's only way to read content: plain files first, then members
// of the zip archives found in the two data roots (the working directory and "data/").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class mxCFileSystem
{
public:
	// One member file found in an archive. The list is singly linked, newest first.
	struct SArchiveEntry
	{
		SArchiveEntry* pNext;
		char           szKey[256];      // data root + member name ("data/models/egg.mfm")
		char           szArchive[256];  // data root + archive file name ("data/content.zip")
		uint32_t       uDataOffset;
		uint32_t       uCompressedSize;
		uint32_t       uUncompressedSize;
		uint32_t       uMethod;         // 0 stored, 8 deflate
	};

	// Always true. Opens zlib when it is installed, then indexes the archives of both roots.
	bool Init();
	void Shutdown();

	void SetDataRoots(const char* root0, const char* root1);
	// Rebuilds the archive index from scratch. Archives are visited in byte order of their
	// file names within each root, so a later archive's member shadows an earlier one's.
	void ScanZips();
	// Replaces the index with the members of one archive whose bytes are in memory, as if
	// it were the file archiveName in root; its members load from those bytes, which must
	// stay in place until the next scan; a null root only empties the index. For tests and
	// fuzzing of the archive reader.
	void ScanArchiveBytes(const char* root, const char* archiveName, const uint8_t* bytes, size_t size);

	// Reads a whole file; the caller releases the buffer with free(). Null when no root
	// yields the file (nothing is logged then: each caller reports its own not-found).
	// startOffset skips bytes at the start of a plain file only. Archive members come
	// with 4 zero bytes after the reported size.
	uint8_t* FileLoad(const char* name, uint32_t* outSize, uint32_t startOffset = 0);
	bool     FileExists(const char* name);

	const SArchiveEntry* GetFirstEntry() const { return m_pEntries; }
	bool HasZlib() const { return m_pZlib != nullptr; }

private:
	using InflateInit2Fn = int (*)(void* stream, int windowBits, const char* version, int streamSize);
	using InflateFn = int (*)(void* stream, int flush);
	using InflateEndFn = int (*)(void* stream);
	using ZlibVersionFn = const char* (*)();

	void FreeEntries();
	// One archive of the scan (named alike, so its messages say where they come from).
	void ScanZips(FILE* file, uint64_t archiveSize, const char* root, const char* archive);
	FILE* OpenArchive(const char* archive) const;
	void CloseZlib();
	// Inflates one member into out; on failure fills why (the stream's own text when it has one).
	bool Inflate(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize, bool& initFailed, char* why,
	             unsigned whySize);

	SArchiveEntry* m_pEntries = nullptr;
	char           m_szRoots[2][256] = {};
	void*          m_pZlib = nullptr;
	InflateInit2Fn m_pfnInflateInit2 = nullptr;
	InflateFn      m_pfnInflate = nullptr;
	InflateEndFn   m_pfnInflateEnd = nullptr;
	ZlibVersionFn  m_pfnZlibVersion = nullptr;  // optional: only asked when "1.2.3" is refused
	const uint8_t* m_pMemoryArchive = nullptr;
	size_t         m_uMemoryArchiveSize = 0;
	char           m_szMemoryArchive[256] = {};
};
