// CLoadingScreen.h -- the start-up screen: a large "Loading..." caption and the list of start-up steps, newest at the
// bottom in white, older ones fading into the black.
//
// It lives only inside the application's game start-up. Each Step draws and presents one
// whole frame at once, outside the main loop, before the work it names is done.
#pragma once

#include <cstdint>
#include <list>
#include <string>

class mxCFont;

class CLoadingScreen
{
public:
	// Makes the fonts "loading" (14 points) and "loading2" (48 points), both bold Verdana.
	CLoadingScreen();
	// Drops both fonts and clears the screen-space camera's picture.
	~CLoadingScreen();
	CLoadingScreen(const CLoadingScreen&) = delete;
	CLoadingScreen& operator=(const CLoadingScreen&) = delete;

	void Step(const char* name);

	// Newest first.
	const std::list<std::string>& GetSteps() const { return m_Steps; }
	// The grey level of the k-th newest line: 255 down to 0 at the sixteenth, black after.
	static uint32_t LineColor(uint32_t k);

private:
	std::list<std::string> m_Steps;
	mxCFont* m_pSmallFont = nullptr;
	mxCFont* m_pLargeFont = nullptr;
};
