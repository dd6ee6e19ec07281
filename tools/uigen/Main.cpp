// Main.cpp -- uigen: paints every menu and heads-up display picture from the descriptions in content/ui.
//
//   uigen OUTDIR SOURCE...          writes OUTDIR/NAME.tga for every picture described
//   uigen --list SOURCE...          prints the picture names, one a line
//   uigen --png OUTDIR SOURCE...    writes OUTDIR/NAME.png instead, over a checkerboard, to look at
//   uigen --only NAME[,NAME...] ... paints only the pictures named (before the other arguments)
//
// Pictures are painted on several threads; each one only ever depends on its own
// description, so the bytes are the same whatever the order they finish in.
#include "tools/uigen/CUiPainter.h"
#include "tools/uigen/CUiSource.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
	std::string Substitute(const std::string& word, int cell)
	{
		std::string out;
		for (size_t i = 0; i < word.size(); ++i)
		{
			if (word.compare(i, 3, "{i}") == 0)
				out += std::to_string(cell), i += 2;
			else if (word.compare(i, 3, "{n}") == 0)
				out += std::to_string(cell + 1), i += 2;
			else
				out += word[i];
		}
		return out;
	}

	// The picture over grey squares, so that its transparent parts show as such in a viewer.
	bool WritePreview(const CCanvas& picture, const std::string& path)
	{
		CCanvas sheet(picture.Width(), picture.Height());
		const auto& pixels = picture.Pixels();
		for (int y = 0; y < picture.Height(); ++y)
			for (int x = 0; x < picture.Width(); ++x)
			{
				const float g = ((x / 16 + y / 16) % 2) ? 0.55f : 0.7f;
				sheet.Blend(x, y, {g, g, g, 1}, 1);
				const uint8_t* p = &pixels[(size_t(y) * picture.Width() + x) * 4];
				sheet.Blend(x, y, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f}, 1);
			}
		return sheet.WritePng(path);
	}

	bool Paint(const CUiSource& source, const SUiPicture& picture, const std::string& outDir, bool preview,
	           std::string& error)
	{
		CCanvas canvas(picture.PixelWidth(), picture.PixelHeight());
		CUiPainter painter(canvas, picture.fScale, source.GetColours(), source.GetFace());
		for (int cell = 0; cell < picture.iCells; ++cell)
		{
			const float x = picture.bAcross ? float(cell * picture.CellPixelWidth()) : 0.0f;
			const float y = picture.bAcross ? 0.0f : float(cell * picture.CellPixelHeight());
			painter.SetOrigin(x, y);
			painter.SetHighlight(picture.bHalves && cell == 1);
			for (const SUiCommand& command : picture.Commands)
			{
				if (command.iLast >= 0 && (cell < command.iFirst || cell > command.iLast))
					continue;
				std::vector<std::string> words;
				for (const std::string& w : command.Words)
					words.push_back(Substitute(w, cell));
				std::string why;
				if (!painter.Execute(words, why))
				{
					error = picture.File + ":" + std::to_string(command.iLine) + ": " + picture.Name + ": " + why;
					return false;
				}
			}
		}
		const std::filesystem::path path = std::filesystem::path(outDir) / (picture.Name + (preview ? ".png" : ".tga"));
		if (!(preview ? WritePreview(canvas, path.string()) : canvas.WriteTga(path.string())))
		{
			error = "cannot write " + path.string();
			return false;
		}
		return true;
	}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 3)
	{
		std::fprintf(stderr, "usage: uigen OUTDIR SOURCE... | uigen --list SOURCE...\n");
		return 2;
	}
	int arg = 1;
	std::vector<std::string> only;
	if (std::string(argv[arg]) == "--only" && arg + 1 < argc)
	{
		std::string list = argv[arg + 1];
		for (size_t at = 0; at <= list.size();)
		{
			const size_t comma = std::min(list.find(',', at), list.size());
			only.push_back(list.substr(at, comma - at));
			at = comma + 1;
		}
		arg += 2;
	}
	const bool preview = arg < argc && std::string(argv[arg]) == "--png";
	arg += preview ? 1 : 0;
	if (arg + 1 >= argc)
	{
		std::fprintf(stderr, "usage: uigen [--only NAMES] [--png] OUTDIR SOURCE...\n");
		return 2;
	}
	const std::string outDir = argv[arg++];
	CUiSource source;
	for (int i = arg; i < argc; ++i)
	{
		std::string error;
		if (!source.Load(argv[i], error))
		{
			std::fprintf(stderr, "uigen: %s\n", error.c_str());
			return 1;
		}
	}
	if (outDir == "--list")
	{
		for (const SUiPicture& p : source.GetPictures())
			std::printf("%s\n", p.Name.c_str());
		return 0;
	}
	std::string faceError;
	if (source.GetFace().empty() || !CUiPainter::CheckFace(source.GetFace(), faceError))
	{
		std::fprintf(stderr, "uigen: %s\n", source.GetFace().empty() ? "no \"face\" is given" : faceError.c_str());
		return 1;
	}

	std::vector<SUiPicture> pictures;
	for (const SUiPicture& p : source.GetPictures())
		if (only.empty() || std::find(only.begin(), only.end(), p.Name) != only.end())
			pictures.push_back(p);
	if (pictures.size() < only.size())
	{
		std::fprintf(stderr, "uigen: --only names a picture that is not described\n");
		return 1;
	}
	// Folders first, on one thread: making the same folder from two at once can fail.
	for (const SUiPicture& p : pictures)
	{
		std::error_code ec;
		const std::filesystem::path folder = (std::filesystem::path(outDir) / p.Name).parent_path();
		std::filesystem::create_directories(folder, ec);
		if (ec)
		{
			std::fprintf(stderr, "uigen: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
			return 1;
		}
	}
	std::atomic<size_t> next{0};
	std::mutex errorsMutex;
	std::vector<std::string> errors;
	auto worker = [&]() {
		for (size_t i = next++; i < pictures.size(); i = next++)
		{
			std::string error;
			if (!Paint(source, pictures[i], outDir, preview, error))
			{
				std::lock_guard<std::mutex> lock(errorsMutex);
				errors.push_back(error);
			}
		}
	};
	const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
	std::vector<std::thread> pool;
	for (unsigned t = 0; t < threads; ++t)
		pool.emplace_back(worker);
	for (std::thread& t : pool)
		t.join();
	std::sort(errors.begin(), errors.end());
	for (const std::string& e : errors)
		std::fprintf(stderr, "uigen: %s\n", e.c_str());
	return errors.empty() ? 0 : 1;
}
