// CResourceSlots.h -- the fixed table of named slots behind the game's animation, model, world and light tables.
//
// Each table keeps its own slot structure (the resource pointer plus a name, and whatever
// else it needs) and its own engine calls; this class is the part they share: the name
// checks, finding a free slot, finding a slot again by pointer or by name, and the texts
// each of those logs, which come from the table's message table so every kind keeps its
// own wording and its own log context.
#pragma once

#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// The texts one table logs. The function names make the log context read as the table's
// own function did the logging.
struct SResourceSlotTexts
{
	const char* pszClass;          // "CWorldManager"
	const char* pszSourceFile;     // ".\\CWorldManager.cpp"
	const char* pszAdd;            // "LoadWorld": the function that fills a slot
	const char* pszDestroy;        // "DestroyWorld"
	const char* pszGet;            // "GetWorld"
	const char* pszNotSpecified;   // "pFileNameToLoad or pUniqueName not specified!\n"
	const char* pszTooLong;        // "Unique name too long: %s!\n"
	const char* pszFull;           // "Max number of worlds already loaded! Did not load world: %s!\n"
	const char* pszFailed;         // "Failed to load world: %s!\n": the engine made nothing
	const char* pszNull;           // "pWorld == NULL!\n"
	const char* pszNotFound;       // "Did not find world in array: %s!\n", with the engine record's name
	const char* pszNameNotFound;   // the same for a look-up by unique name
};

// TSlot is a plain structure (zero-filled means empty) with `char szName[kNameSize]`;
// kResource points at its resource pointer member (&SSlot::pWorld), which is null in a free slot.
template <class TSlot, uint32_t kCount, auto kResource>
class CResourceSlots
{
	static_assert(std::is_trivially_copyable_v<TSlot>, "slots are zero-filled");

public:
	using TResource = std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<TSlot&>().*kResource)>>;
	static constexpr uint32_t kNameSize = sizeof(TSlot::szName);

	explicit CResourceSlots(const SResourceSlotTexts& texts) : m_pTexts(&texts) {}

	TSlot&       operator[](uint32_t index) { return m_aSlots[index]; }
	const TSlot& operator[](uint32_t index) const { return m_aSlots[index]; }
	TSlot*       begin() { return m_aSlots; }
	TSlot*       end() { return m_aSlots + kCount; }
	const TSlot* begin() const { return m_aSlots; }
	const TSlot* end() const { return m_aSlots + kCount; }

	void Clear() { std::memset(static_cast<void*>(m_aSlots), 0, sizeof(m_aSlots)); }
	static void Clear(TSlot& slot) { std::memset(static_cast<void*>(&slot), 0, sizeof(slot)); }

	// Hands every resource still held to release(resource), then empties the table.
	template <class FRelease>
	void ReleaseAll(FRelease&& release)
	{
		for (TSlot& slot : m_aSlots)
			if (slot.*kResource)
				release(slot.*kResource);
		Clear();
	}

	// The checks before a slot is taken: the caller's own "given" test and the name length.
	bool CheckName(bool specified, const char* uniqueName) const
	{
		if (!specified)
		{
			Context(m_pTexts->pszAdd, __LINE__);
			mxLogError("%s", m_pTexts->pszNotSpecified);
			return false;
		}
		if (std::strlen(uniqueName) >= kNameSize - 1)
		{
			Context(m_pTexts->pszAdd, __LINE__);
			mxLogError(m_pTexts->pszTooLong, uniqueName);
			return false;
		}
		return true;
	}

	// The first free slot, or null with the "Max number" text.
	TSlot* FindFree(const char* uniqueName)
	{
		for (TSlot& slot : m_aSlots)
			if (!(slot.*kResource))
				return &slot;
		Context(m_pTexts->pszAdd, __LINE__);
		mxLogError(m_pTexts->pszFull, uniqueName);
		return nullptr;
	}

	TSlot* Reserve(bool specified, const char* uniqueName)
	{
		return CheckName(specified, uniqueName) ? FindFree(uniqueName) : nullptr;
	}

	// Puts what the engine made into the reserved slot under uniqueName; null (with the
	// failure text, the slot left free) when it made nothing.
	TResource* Fill(TSlot& slot, TResource* resource, const char* uniqueName)
	{
		if (!resource)
		{
			Context(m_pTexts->pszAdd, __LINE__);
			mxLogError(m_pTexts->pszFailed, uniqueName);
			return nullptr;
		}
		slot.*kResource = resource;
		mxStrCopy(slot.szName, uniqueName);
		return resource;
	}

	// The first slot holding resource, for the table's destroy; null with the null or
	// not-found text.
	TSlot* FindForDestroy(const TResource* resource)
	{
		if (!resource)
		{
			Context(m_pTexts->pszDestroy, __LINE__);
			mxLogError("%s", m_pTexts->pszNull);
			return nullptr;
		}
		for (TSlot& slot : m_aSlots)
			if (slot.*kResource == resource)
				return &slot;
		Context(m_pTexts->pszDestroy, __LINE__);
		mxLogError(m_pTexts->pszNotFound, resource->m_szName);
		return nullptr;
	}

	// The resource under uniqueName, or null without a word: for callers that ask every
	// frame and report a missing one themselves.
	TResource* Find(const char* uniqueName) const
	{
		if (!uniqueName || !*uniqueName)
			return nullptr;
		for (const TSlot& slot : m_aSlots)
			if (slot.*kResource && std::strcmp(slot.szName, uniqueName) == 0)
				return slot.*kResource;
		return nullptr;
	}

	// The resource under uniqueName (exact, case-sensitive), or null with a message.
	TResource* Get(const char* uniqueName) const
	{
		if (!uniqueName || !*uniqueName)
		{
			Context(m_pTexts->pszGet, __LINE__);
			mxLogError("pUniqueName is empty!\n");
			return nullptr;
		}
		for (const TSlot& slot : m_aSlots)
			if (slot.*kResource && std::strcmp(slot.szName, uniqueName) == 0)
				return slot.*kResource;
		Context(m_pTexts->pszGet, __LINE__);
		mxLogError(m_pTexts->pszNameNotFound, uniqueName);
		return nullptr;
	}

	uint32_t GetCount() const
	{
		uint32_t n = 0;
		for (const TSlot& slot : m_aSlots)
			if (slot.*kResource)
				++n;
		return n;
	}

private:
	void Context(const char* function, int line) const
	{
		char name[128];
		std::snprintf(name, sizeof(name), "%s::%s", m_pTexts->pszClass, function);
		mxLogContext(m_pTexts->pszSourceFile, name, line);
	}

	const SResourceSlotTexts* m_pTexts;
	TSlot                     m_aSlots[kCount] = {};
};
