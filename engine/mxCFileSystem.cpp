// mxCFileSystem.cpp -- plain files and zip archive members under the two data roots, with
// zlib opened at run time so the game still reads plain files and stored members without it.
#include "engine/mxCFileSystem.h"

#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "platform/DynamicLibrary.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace
{
	// zlib's stream as its ABI lays it out. Declared here so that the engine needs zlib only
	// when it runs, not when it is built; inflateInit2_ refuses a stream of the wrong size.
	struct SZStream
	{
		const uint8_t* pNextIn;
		unsigned uAvailIn;
		unsigned long uTotalIn;
		uint8_t* pNextOut;
		unsigned uAvailOut;
		unsigned long uTotalOut;
		const char* pszMsg;
		void* pState;
		void* pfnAlloc;
		void* pfnFree;
		void* pOpaque;
		int iDataType;
		unsigned long uAdler;
		unsigned long uReserved;
	};
	static_assert(sizeof(void*) != 8 || sizeof(SZStream) == 112, "zlib's z_stream is 112 bytes on LP64");

	constexpr const char* kZlibLibrary = "libz.so.1";
	constexpr const char* kZlibVersion = "1.2.3";
	constexpr int kZOk = 0;
	constexpr int kZStreamEnd = 1;
	constexpr int kZFinish = 4;
	constexpr int kZVersionError = -6;
	constexpr int kRawDeflate = -15;

	constexpr unsigned kLocalHeaderSize = 30;
	constexpr unsigned kFlagDataDescriptor = 1u << 3;
	// No deflate stream expands more than 1032 times; a header that claims more is lying, and
	// its size would otherwise be allocated as given.
	constexpr uint64_t kMaxDeflateRatio = 1032;
	constexpr uint64_t kMaxMemberSize = 1ull << 30;

	uint16_t Le16(const uint8_t* p)
	{
		return static_cast<uint16_t>(p[0] | (p[1] << 8));
	}
	uint32_t Le32(const uint8_t* p)
	{
		return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
		       (static_cast<uint32_t>(p[3]) << 24);
	}

	// Root and name joined; false when the whole path does not fit the 255 characters of a
	// key, since a cut path would name some other file.
	bool JoinPath(char (&out)[256], const char* root, const char* name)
	{
		const int n = std::snprintf(out, sizeof(out), "%s%s", root, name);
		return n >= 0 && n < static_cast<int>(sizeof(out));
	}

	// Opens a regular file for binary reading (a directory opens too on this system, but is
	// no file to read) and tells its length.
	FILE* OpenRegularFile(const char* path, uint64_t& length)
	{
		FILE* file = std::fopen(path, "rb");
		if (!file)
			return nullptr;
		struct stat info;
		if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
		{
			std::fclose(file);
			return nullptr;
		}
		length = static_cast<uint64_t>(info.st_size);
		return file;
	}

	bool ReadAt(FILE* file, uint64_t offset, void* out, size_t size)
	{
		if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
			return false;
		return size == 0 || std::fread(out, 1, size, file) == size;
	}

	// The archives of one root, by name, in byte order so that every run sees the same order.
	std::vector<std::string> ListArchives(const char* root)
	{
		std::vector<std::string> names;
		std::error_code error;
		std::filesystem::directory_iterator it(root[0] ? root : ".", error);
		for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
		{
			std::error_code typeError;
			if (!it->is_regular_file(typeError))
				continue;
			std::string name = it->path().filename().string();
			const size_t dot = name.rfind('.');
			if (dot == std::string::npos || strncasecmp(name.c_str() + dot, ".zip", 4) != 0)
				continue;
			names.push_back(std::move(name));
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	const char* ZlibErrorText(int result)
	{
		switch (result)
		{
		case 2:
			return "a preset dictionary is needed";
		case -2:
			return "stream error";
		case -3:
			return "invalid data";
		case -4:
			return "out of memory";
		case -5:
			return "compressed data ends early";
		case -6:
			return "incompatible zlib version";
		default:
			return "unknown zlib error";
		}
	}
} // namespace

bool mxCFileSystem::Init()
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCFileSystem\n");
	// A second Init without Shutdown must not leak what the first one built.
	FreeEntries();
	CloseZlib();
	*this = mxCFileSystem();

	m_pZlib = plat::OpenLibrary(kZlibLibrary);
	if (m_pZlib)
	{
		m_pfnInflateInit2 = reinterpret_cast<InflateInit2Fn>(plat::FindSymbol(m_pZlib, "inflateInit2_"));
		m_pfnInflate = reinterpret_cast<InflateFn>(plat::FindSymbol(m_pZlib, "inflate"));
		m_pfnInflateEnd = reinterpret_cast<InflateEndFn>(plat::FindSymbol(m_pZlib, "inflateEnd"));
		m_pfnZlibVersion = reinterpret_cast<ZlibVersionFn>(plat::FindSymbol(m_pZlib, "zlibVersion"));
		// zlib counts only when all three were found; no message here, only a deflated
		// member that needs it reports its absence.
		if (!m_pfnInflateInit2 || !m_pfnInflate || !m_pfnInflateEnd)
			CloseZlib();
	}
	SetDataRoots("", "data/");
	return true;
}

void mxCFileSystem::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCFileSystem\n");
	CloseZlib();
	FreeEntries();
	*this = mxCFileSystem();
}

void mxCFileSystem::SetDataRoots(const char* root0, const char* root1)
{
	mxStrCopy(m_szRoots[0], root0);
	mxStrCopy(m_szRoots[1], root1);
	ScanZips();
}

void mxCFileSystem::FreeEntries()
{
	while (m_pEntries)
	{
		SArchiveEntry* next = m_pEntries->pNext;
		delete m_pEntries;
		m_pEntries = next;
	}
}

void mxCFileSystem::CloseZlib()
{
	plat::CloseLibrary(m_pZlib);
	m_pZlib = nullptr;
	m_pfnInflateInit2 = nullptr;
	m_pfnInflate = nullptr;
	m_pfnInflateEnd = nullptr;
	m_pfnZlibVersion = nullptr;
}

void mxCFileSystem::ScanZips()
{
	FreeEntries();
	m_pMemoryArchive = nullptr;
	m_uMemoryArchiveSize = 0;
	m_szMemoryArchive[0] = '\0';
	for (const char* root : m_szRoots)
	{
		mxLOGCONTEXT;
		mxLog("Scanning DataDir: %s\n", root);
		for (const std::string& fileName : ListArchives(root))
		{
			char archive[256];
			if (!JoinPath(archive, root, fileName.c_str()))
				continue; // cannot be opened under its own name, like any unopenable archive
			mxLOGCONTEXT;
			mxLog("Found zip: %s\n", archive);
			uint64_t archiveSize = 0;
			FILE* file = OpenRegularFile(archive, archiveSize);
			if (!file)
				continue;

			ScanZips(file, archiveSize, root, archive);
			std::fclose(file);
		}
	}
}

void mxCFileSystem::ScanArchiveBytes(const char* root, const char* archiveName, const uint8_t* bytes, size_t size)
{
	FreeEntries();
	m_pMemoryArchive = nullptr;
	m_uMemoryArchiveSize = 0;
	m_szMemoryArchive[0] = '\0';
	char archive[256];
	if (!root || !archiveName || !JoinPath(archive, root, archiveName))
		return;
	// An empty archive has nothing to read: fmemopen takes no empty buffer.
	FILE* file = size ? fmemopen(const_cast<uint8_t*>(bytes), size, "rb") : nullptr;
	if (!file)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to read from zip file: %s\n", archive);
		return;
	}
	m_pMemoryArchive = bytes;
	m_uMemoryArchiveSize = size;
	mxStrCopy(m_szMemoryArchive, archive);
	ScanZips(file, size, root, archive);
	std::fclose(file);
}

FILE* mxCFileSystem::OpenArchive(const char* archive) const
{
	if (m_pMemoryArchive && std::strcmp(archive, m_szMemoryArchive) == 0)
		return fmemopen(const_cast<uint8_t*>(m_pMemoryArchive), m_uMemoryArchiveSize, "rb");
	return std::fopen(archive, "rb");
}

void mxCFileSystem::ScanZips(FILE* file, uint64_t archiveSize, const char* root, const char* archive)
{
	std::vector<char> name;
	uint64_t position = 0;
	for (;;)
	{
		uint8_t header[kLocalHeaderSize];
		if (!ReadAt(file, position, header, sizeof(header)))
		{
			mxLOGCONTEXT;
			mxLogError("Failed to read from zip file: %s\n", archive);
			break;
		}
		if (std::memcmp(header, "PK\x01\x02", 4) == 0)
			break; // the central directory: every member has been seen
		if (std::memcmp(header, "PK\x03\x04", 4) != 0)
		{
			mxLOGCONTEXT;
			mxLogError("Something broken about files in zip file: %s\n", archive);
			break;
		}
		const uint16_t flags = Le16(header + 6);
		const uint16_t method = Le16(header + 8);
		const uint32_t compressedSize = Le32(header + 18);
		const uint32_t uncompressedSize = Le32(header + 22);
		const uint16_t nameLength = Le16(header + 26);
		const uint16_t extraLength = Le16(header + 28);
		if (method != 0 && method != 8)
		{
			mxLOGCONTEXT;
			mxLogError("Bad compression type in zip file: %s\n", archive);
			break;
		}
		if (flags & kFlagDataDescriptor)
		{
			mxLOGCONTEXT;
			mxLogError("Something broken about flags in zip file: %s\n", archive);
			break;
		}
		// Sizes and offsets are checked against the archive itself before anything
		// is built on them.
		const uint64_t dataOffset = position + kLocalHeaderSize + nameLength + extraLength;
		const uint64_t dataEnd = dataOffset + compressedSize;
		if (dataEnd > archiveSize || dataOffset > UINT32_MAX)
		{
			mxLOGCONTEXT;
			mxLogError("Something broken about files in zip file: %s\n", archive);
			break;
		}
		name.assign(nameLength + 1u, '\0');
		if (!ReadAt(file, position + kLocalHeaderSize, name.data(), nameLength))
		{
			mxLOGCONTEXT;
			mxLogError("Failed to read from zip file: %s\n", archive);
			break;
		}
		position = dataEnd;

		const size_t length = std::strlen(name.data());
		if (length > 0 && name[length - 1] == '/')
			continue; // a directory: nothing to load
		if (method == 8 && (uncompressedSize > kMaxMemberSize || uncompressedSize > kMaxDeflateRatio * compressedSize))
		{
			mxLOGCONTEXT;
			mxLogError("Something broken about files in zip file: %s\n", archive);
			break;
		}
		char key[256];
		if (!JoinPath(key, root, name.data()))
		{
			// The key could hold only part of the name, and would then answer for a
			// file of another name; this member alone is left out.
			mxLOGCONTEXT;
			mxLogError("Something broken about files in zip file: %s\n", archive);
			continue;
		}

		SArchiveEntry* entry = new SArchiveEntry();
		mxStrCopy(entry->szKey, key);
		mxStrCopy(entry->szArchive, archive);
		entry->uDataOffset = static_cast<uint32_t>(dataOffset);
		entry->uCompressedSize = compressedSize;
		entry->uUncompressedSize = uncompressedSize;
		entry->uMethod = method;
		entry->pNext = m_pEntries;
		m_pEntries = entry;
		mxLOGCONTEXT;
		mxLog("Found file: %s\n", entry->szKey);
	}
}

bool mxCFileSystem::Inflate(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize, bool& initFailed,
                            char* why, unsigned whySize)
{
	SZStream stream = {};
	stream.pNextIn = in;
	stream.uAvailIn = inSize;
	stream.pNextOut = out;
	stream.uAvailOut = outSize;
	int result = m_pfnInflateInit2(&stream, kRawDeflate, kZlibVersion, static_cast<int>(sizeof(stream)));
	if (result == kZVersionError && m_pfnZlibVersion)
	{
		// A zlib whose major version is not 1 refuses the version we were written against;
		// the stream layout is the same, so its own version text is offered instead.
		stream = SZStream{in, inSize, 0, out, outSize, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0};
		result = m_pfnInflateInit2(&stream, kRawDeflate, m_pfnZlibVersion(), static_cast<int>(sizeof(stream)));
	}
	if (result != kZOk)
	{
		initFailed = true;
		std::snprintf(why, whySize, "%s", stream.pszMsg ? stream.pszMsg : ZlibErrorText(result));
		return false;
	}
	initFailed = false;
	// One call into a buffer of exactly the declared size: the local header is the only
	// place that size comes from.
	result = m_pfnInflate(&stream, kZFinish);
	const unsigned long produced = stream.uTotalOut;
	if (result != kZOk && result != kZStreamEnd && !stream.pszMsg && produced == outSize)
		std::snprintf(why, whySize, "data runs past the declared %u bytes", outSize);
	else if (result != kZOk && result != kZStreamEnd)
		std::snprintf(why, whySize, "%s", stream.pszMsg ? stream.pszMsg : ZlibErrorText(result));
	else if (produced != outSize)
		std::snprintf(why, whySize, "data ends after %lu of %u bytes", produced, outSize);
	m_pfnInflateEnd(&stream);
	return (result == kZOk || result == kZStreamEnd) && produced == outSize;
}

namespace
{
	// A member's buffer with four zero bytes behind its data, so that text members read as
	// C strings. The data part is not cleared: a member is handed out only when the read or
	// the inflation filled every byte of it, and a declared size may be large (up to the
	// deflate ratio times the packed size) for data that turns out to be bad.
	uint8_t* AllocateMember(uint32_t size)
	{
		auto* buffer = static_cast<uint8_t*>(std::malloc(size + 4ull));
		if (buffer)
			std::memset(buffer + size, 0, 4);
		return buffer;
	}
}

uint8_t* mxCFileSystem::FileLoad(const char* name, uint32_t* outSize, uint32_t startOffset)
{
	if (!name)
		return nullptr;
	for (const char* root : m_szRoots)
	{
		char path[256];
		if (!JoinPath(path, root, name))
			continue;

		uint64_t fileLength = 0;
		if (FILE* file = OpenRegularFile(path, fileLength))
		{
			const int64_t size = static_cast<int64_t>(fileLength) - static_cast<int64_t>(startOffset);
			if (size <= 0)
			{
				std::fclose(file);
				mxLOGCONTEXT;
				mxLogError("File size <= 0: %s\n", name);
				return nullptr;
			}
			uint8_t* buffer =
			    size <= UINT32_MAX ? static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)) : nullptr;
			if (!buffer)
			{
				std::fclose(file);
				mxLOGCONTEXT;
				mxLogError("Failed to alloc memory: %s\n", name);
				return nullptr;
			}
			// A file that shrinks while it is read must not come back padded with zeros.
			const bool read = ReadAt(file, startOffset, buffer, static_cast<size_t>(size));
			std::fclose(file);
			if (!read)
			{
				std::free(buffer);
				mxLOGCONTEXT;
				mxLogError("Failed to read file: %s\n", name);
				return nullptr;
			}
			if (outSize)
				*outSize = static_cast<uint32_t>(size);
			return buffer;
		}

		for (const SArchiveEntry* entry = m_pEntries; entry; entry = entry->pNext)
		{
			if (strcasecmp(entry->szKey, path) != 0)
				continue;
			FILE* archive = OpenArchive(entry->szArchive);
			if (!archive)
			{
				mxLOGCONTEXT;
				mxLogError("Failed to open zip: %s when looking for file %s\n", entry->szArchive, entry->szKey);
				continue;
			}
			uint8_t* packed = AllocateMember(entry->uCompressedSize);
			if (!packed)
			{
				std::fclose(archive);
				mxLOGCONTEXT;
				mxLogError("Failed to alloc memory: %s\n", name);
				continue;
			}
			// The archive may have changed since it was indexed; a short read is no member.
			const bool read = ReadAt(archive, entry->uDataOffset, packed, entry->uCompressedSize);
			std::fclose(archive);
			if (!read)
			{
				std::free(packed);
				mxLOGCONTEXT;
				mxLogError("Failed to read from zip file: %s\n", entry->szArchive);
				continue;
			}
			if (entry->uMethod == 0)
			{
				if (outSize)
					*outSize = entry->uCompressedSize;
				return packed;
			}
			if (!m_pZlib)
			{
				std::free(packed);
				mxLOGCONTEXT;
				mxLogError("Failed to load file %s: in zip: %s, because it is compressed and zlib library wasn't "
				           "loaded\n",
				           entry->szKey, entry->szArchive);
				continue;
			}
			uint8_t* unpacked = AllocateMember(entry->uUncompressedSize);
			if (!unpacked)
			{
				std::free(packed);
				mxLOGCONTEXT;
				mxLogError("Failed to alloc memory: %s\n", name);
				continue;
			}
			char why[256];
			bool initFailed = false;
			const bool inflated = Inflate(packed, entry->uCompressedSize, unpacked, entry->uUncompressedSize,
			                              initFailed, why, sizeof(why));
			std::free(packed);
			if (!inflated)
			{
				std::free(unpacked);
				mxLOGCONTEXT;
				if (initFailed)
					mxLogError("Failed to init inflation for %s: in zip: %s, %s\n", entry->szKey, entry->szArchive,
					           why);
				else
					mxLogError("Failed to inflate for %s: in zip: %s, %s\n", entry->szKey, entry->szArchive, why);
				continue;
			}
			if (outSize)
				*outSize = entry->uUncompressedSize;
			return unpacked;
		}
	}
	return nullptr;
}

bool mxCFileSystem::FileExists(const char* name)
{
	if (!name)
		return false;
	for (const char* root : m_szRoots)
	{
		char path[256];
		if (!JoinPath(path, root, name))
			continue;
		uint64_t length = 0;
		if (FILE* file = OpenRegularFile(path, length))
		{
			std::fclose(file);
			return true;
		}
		for (const SArchiveEntry* entry = m_pEntries; entry; entry = entry->pNext)
		{
			if (strcasecmp(entry->szKey, path) == 0 && (entry->uMethod == 0 || m_pZlib))
				return true;
		}
	}
	return false;
}
