// mxCRegistry.h -- the create-by-name / destroy-by-pointer protocol shared by every registry.
//
// A registry's record is its slot: a plain structure (zero-filling must make a valid empty
// record) with a name field `char m_szName[256]` and, in reference-counted registries, an
// `int m_iRefCount`. A slot is free exactly when its name starts with NUL. Records never
// move, so callers hold plain pointers from Create until their matching Destroy.
//
// Each manager (cameras, lights, models, ...) embeds one mxCRegistry, gives it its message
// table, and supplies what is its own: how a record is built and what releasing it frees.
#pragma once

#include "engine/mxCLinkedArrays.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// The texts one registry logs; every format takes the record's name (and, for the
// reference-counted left-over text, its count).
struct mxSRegistryTexts
{
	const char* pszClass;          // "mxCCameraManager": the context's class and Init/Shutdown text
	const char* pszSourceFile;     // ".\\mxCCameraManager.cpp"
	const char* pszCreate;         // " Creating camera: %s\n"
	const char* pszDestroy;        // " Destroying camera: %s\n"
	const char* pszDestroyFailed;  // "Failed to destroy camera: %s\n"
	const char* pszLeftOver;       // "Found not destroyed camera: %s\n"
	const char* pszNoName;         // "Failed to create camera, no name specified\n" (null: caller checks)
	const char* pszAlreadyCreated; // warning when a name is created again (null: silent)
};

// What Create does when the name is already registered.
enum class ERegistryRepeat
{
	AddReference,  // shaders, textures, animations: count it and hand back the record
	ReturnLoaded,  // cameras and lights (with a warning), worlds (silently)
	MakeNew,       // models: every Create makes a new record
};

template <class TRecord>
class mxCRegistry
{
	static_assert(std::is_trivially_copyable_v<TRecord>, "registry records are zero-filled slots");

public:
	static constexpr bool kCounted = requires(TRecord& r) { r.m_iRefCount; };

	bool Init(const mxSRegistryTexts& texts, uint32_t slotsPerBlock)
	{
		m_pTexts = &texts;
		Context("Init", __LINE__);
		mxLog("Initializing %s\n", texts.pszClass);
		m_Arrays = mxCLinkedArrays();
		m_Arrays.Create(sizeof(TRecord), slotsPerBlock);
		return true;
	}

	bool IsInitialized() const { return m_pTexts != nullptr; }

	// Exact, case-sensitive look-up over the slots in use.
	TRecord* Find(const char* name) const
	{
		if (!name || !*name)
			return nullptr;
		TRecord* found = nullptr;
		ForEach([&](TRecord& r) {
			if (!found && std::strcmp(r.m_szName, name) == 0)
				found = &r;
		});
		return found;
	}

	// The whole of Create: empty-name check, the repeat rule, a fresh zero-filled slot and
	// the create text, then build(record) -> bool. A failed build frees the slot again, so
	// a half-made record is never findable by name.
	template <class FBuild>
	TRecord* Create(const char* name, ERegistryRepeat repeat, FBuild&& build, const char* createText = nullptr)
	{
		if (!name || !*name)
		{
			if (m_pTexts->pszNoName)
			{
				Context("Create", __LINE__);
				mxLogError("%s", m_pTexts->pszNoName);
			}
			return nullptr;
		}
		if (repeat != ERegistryRepeat::MakeNew)
		{
			if (TRecord* existing = Find(name))
			{
				if constexpr (kCounted)
				{
					if (repeat == ERegistryRepeat::AddReference)
						++existing->m_iRefCount;
				}
				if (m_pTexts->pszAlreadyCreated)
				{
					Context("Create", __LINE__);
					mxLogWarning(m_pTexts->pszAlreadyCreated, name);
				}
				return existing;
			}
		}
		TRecord* slot = Reserve();
		if (!slot)
			return nullptr;
		Context("Create", __LINE__);
		mxLog(createText ? createText : m_pTexts->pszCreate, name);
		if (!build(*slot))
		{
			Abandon(slot);
			return nullptr;
		}
		Commit(slot, name);
		return slot;
	}

	// The pieces of Create, for registries with rules of their own.
	TRecord* Reserve()
	{
		TRecord* slot = nullptr;
		for (auto* b = m_Arrays.GetHead(); b && !slot; b = b->pOlder)
		{
			if (b->uUsed >= b->uCapacity)
				continue;
			for (uint32_t i = 0; i < b->uCapacity; ++i)
			{
				auto* r = reinterpret_cast<TRecord*>(b->Slot(i, sizeof(TRecord)));
				if (r->m_szName[0] == '\0')
				{
					if (i + 1 > b->uHighWater)
						b->uHighWater = i + 1;
					++b->uUsed;
					slot = r;
					break;
				}
			}
		}
		if (!slot)
			slot = static_cast<TRecord*>(m_Arrays.AddArray());
		if (slot)
			std::memset(static_cast<void*>(slot), 0, sizeof(TRecord));
		return slot;
	}

	void Commit(TRecord* slot, const char* name)
	{
		mxStrCopy(slot->m_szName, name);
		if constexpr (kCounted)
			slot->m_iRefCount = 1;
	}

	void Abandon(TRecord* slot)
	{
		slot->m_szName[0] = '\0';
		if (auto* b = BlockOf(slot))
		{
			--b->uUsed;
			Recompute(b);
		}
	}

	// Destroy with release(record) freeing what the record owns. Always leaves p null.
	template <class FRelease>
	void Destroy(TRecord*& p, FRelease&& release)
	{
		if (!p || p->m_szName[0] == '\0')
		{
			p = nullptr;
			return;
		}
		if constexpr (kCounted)
		{
			if (p->m_iRefCount == 0)
			{
				p = nullptr;
				return;
			}
			if (--p->m_iRefCount > 0)
			{
				p = nullptr;
				return;
			}
		}
		auto* block = BlockOf(p);
		if (!block)
		{
			Context("Destroy", __LINE__);
			mxLogError(m_pTexts->pszDestroyFailed, p->m_szName);
			mxStrCopy(p->m_szName, "");
			p = nullptr;
			return;
		}
		Context("Destroy", __LINE__);
		mxLog(m_pTexts->pszDestroy, p->m_szName);
		release(*p);
		mxStrCopy(p->m_szName, "");
		p = nullptr;
		--block->uUsed;
		Recompute(block);
	}

	// Reference count forced to 1, then Destroy: the shutdown path for left-overs.
	template <class FRelease>
	void ForceDestroy(TRecord*& p, FRelease&& release)
	{
		if constexpr (kCounted)
		{
			if (p)
				p->m_iRefCount = 1;
		}
		Destroy(p, release);
	}

	// Logs the shutdown text; the caller destroys its built-ins, then calls ReleaseAll.
	void LogShutdown()
	{
		Context("Shutdown", __LINE__);
		mxLog("Shutting down %s\n", m_pTexts->pszClass);
	}

	// Reports every record still named and force-destroys it, then frees the storage and
	// forgets everything.
	template <class FRelease>
	void ReleaseAll(FRelease&& release)
	{
		for (auto* b = m_Arrays.GetHead(); b; b = b->pOlder)
		{
			for (uint32_t i = 0; i < b->uHighWater; ++i)
			{
				auto* r = reinterpret_cast<TRecord*>(b->Slot(i, sizeof(TRecord)));
				if (r->m_szName[0] == '\0')
					continue;
				Context("Shutdown", __LINE__);
				if constexpr (kCounted)
					mxLogError(m_pTexts->pszLeftOver, r->m_szName, r->m_iRefCount);
				else
					mxLogError(m_pTexts->pszLeftOver, r->m_szName);
				TRecord* p = r;
				ForceDestroy(p, release);
			}
		}
		m_Arrays.Destroy();
		m_Arrays = mxCLinkedArrays();
		m_pTexts = nullptr;
	}

	template <class FRelease>
	void Shutdown(FRelease&& release)
	{
		if (!m_pTexts)
			return;
		LogShutdown();
		ReleaseAll(release);
	}

	// Visits every record in use, newest block first.
	template <class FVisit>
	void ForEach(FVisit&& visit) const
	{
		for (auto* b = m_Arrays.GetHead(); b; b = b->pOlder)
			for (uint32_t i = 0; i < b->uHighWater; ++i)
			{
				auto* r = reinterpret_cast<TRecord*>(b->Slot(i, sizeof(TRecord)));
				if (r->m_szName[0] != '\0')
					visit(*r);
			}
	}

	uint32_t GetCount() const
	{
		uint32_t n = 0;
		for (auto* b = m_Arrays.GetHead(); b; b = b->pOlder)
			n += b->uUsed;
		return n;
	}

	const mxCLinkedArrays& GetArrays() const { return m_Arrays; }
	const mxSRegistryTexts& GetTexts() const { return *m_pTexts; }

	// The block that holds record (pointer identity, below its high-water mark), or null.
	mxCLinkedArrays::SBlock* BlockOf(const TRecord* record) const
	{
		for (auto* b = m_Arrays.GetHead(); b; b = b->pOlder)
		{
			auto* first = reinterpret_cast<const TRecord*>(b->pElements);
			if (record >= first && record < first + b->uHighWater)
				return b;
		}
		return nullptr;
	}

	// Sets the log context to this registry's class and the given function.
	void Context(const char* function, int line) const
	{
		char name[128];
		std::snprintf(name, sizeof(name), "%s::%s", m_pTexts ? m_pTexts->pszClass : "", function);
		mxLogContext(m_pTexts ? m_pTexts->pszSourceFile : "", name, line);
	}

private:
	void Recompute(mxCLinkedArrays::SBlock* b)
	{
		m_Arrays.RecomputeHighWater(b, [](const uint8_t* slot) {
			return reinterpret_cast<const TRecord*>(slot)->m_szName[0] != '\0';
		});
	}

	mxCLinkedArrays        m_Arrays;
	const mxSRegistryTexts* m_pTexts = nullptr;
};
