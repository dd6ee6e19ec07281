// fuzz_sounds.cpp -- any bytes as "data/sounds.xml": loading, playing every alias and tearing down must hold.
#include "engine/mxCFileSystem.h"
#include "engine/mxLog.h"
#include "game/CSoundManager.h"
#include "tests/fuzz/FuzzScratchDirectory.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{

	void Write(const char* path, const std::vector<uint8_t>& bytes)
	{
		std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
		                                            std::streamsize(bytes.size()));
	}

	// A minimal mono 16-bit WAV of n frames of a square wave.
	std::vector<uint8_t> Wav(uint32_t frames)
	{
		std::vector<uint8_t> b;
		auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
		auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
		auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
		tag("RIFF");
		put32(36 + frames * 2);
		tag("WAVE");
		tag("fmt ");
		put32(16);
		put16(1);
		put16(1);
		put32(22050);
		put32(44100);
		put16(2);
		put16(16);
		tag("data");
		put32(frames * 2);
		for (uint32_t i = 0; i < frames; ++i)
			put16((i / 25) % 2 ? 0x2000 : 0xE000);
		return b;
	}

	mxCFileSystem* Start()
	{
		// The sound files the seeds name: variants, a single file, one that is not a sound.
		fuzz::EnterScratchDirectory("fuzz_sounds");
		fuzz::SilenceLog();
		std::filesystem::create_directories("data/sounds");
		Write("data/sounds/step1.wav", Wav(400));
		Write("data/sounds/step2.wav", Wav(300));
		Write("data/sounds/kick.wav", Wav(200));
		Write("data/sounds/bad.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
		static mxCFileSystem fs;
		fs.Init();
		return &fs;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static mxCFileSystem* fs = Start();
	if (size > (1u << 16))
		return 0;
	// No device: the fuzzer tests the definitions, not the mixer. The definitions come from
	// memory; only the sound files they name are read from the directory.
	CSoundManager manager;
	manager.Create(fs, "No Such Device");
	manager.LoadText(reinterpret_cast<const char*>(data), size, "data/sounds.xml", (size & 1) != 0);
	mxCVector3 at(1, 2, 3), velocity(0, 0, 1);
	for (const char* alias : {"player_step", "player_kick", "menu_back", "bad", ""})
	{
		manager.PlaySound2D(alias, 0.5f, false);
		manager.PlaySound3D(alias, &at, false);
		manager.PlaySound3D(alias, &at, true, &velocity);
	}
	manager.SetListener(at, velocity);
	manager.Update(0.016f);
	manager.ForgetTarget(&at);
	manager.Update(0.0f);
	manager.DestroyManager();
	return 0;
}
