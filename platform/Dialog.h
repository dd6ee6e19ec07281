// Dialog.h -- a modal dialog built from a template of controls, on GTK 3: the launcher's
// window onto its settings.
//
// The template places each control in dialog units, the toolkit-neutral measure of dialog
// templates: a quarter of the dialog font's average character width across and an eighth
// of its height down, so the layout keeps its proportions under any font and theme. The
// dialog owns no settings: it shows lists, check boxes and a message line, reports what
// the user changed or pressed, and is told what to show.
//
// Only the launcher links this (GTK stays out of the game).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat
{
	enum class EDialogControl : uint8_t
	{
		Picture,  // shows the template's picture, scaled to the control
		GroupBox, // a framed, titled box; the controls inside it are placed on their own
		Label,
		DropDown, // a list to pick one entry from (or none)
		CheckBox,
		Button,
		DefaultButton, // pressed by Enter as well
		Slider,        // a whole number from 0 to 100, dragged along a bar
	};

	struct SDialogControl
	{
		EDialogControl eKind;
		int iId; // -1 for controls nobody asks about
		const char* pszText;
		int iX, iY, iWidth, iHeight; // dialog units; a drop-down's height is its open list's
	};

	struct SDialogPicture
	{
		uint32_t uWidth = 0, uHeight = 0;
		const uint8_t* pRgb = nullptr; // rows top-down, 3 bytes a pixel
	};

	struct SDialogTemplate
	{
		const char* pszTitle = "";
		int iWidth = 0, iHeight = 0; // dialog units
		const SDialogControl* pControls = nullptr;
		size_t uControlCount = 0;
		SDialogPicture Picture;
		int iCancelId = -1; // what Escape and the window's close button press
	};

	class Dialog;

	// What the dialog reports, each called on the dialog's own (the only) thread.
	struct SDialogEvents
	{
		std::function<void(Dialog&)> Init;         // before it is first shown: fill the controls
		std::function<void(Dialog&)> Shown;        // once, after it was first drawn
		std::function<void(Dialog&, int)> Changed; // the user picked a list entry or ticked a box
		std::function<void(Dialog&, int)> Command; // the user pressed a button (or cancelled)
	};

	class Dialog
	{
	public:
		// Shows the dialog and returns once End was called: End's result, or -1 with error
		// set when there is no display to show it on.
		static int Run(const SDialogTemplate& dialogTemplate, const SDialogEvents& events, std::string& error);

		// What the dialog shows. Setting a control never reports it as Changed.
		void SetItems(int id, const std::vector<std::string>& texts);
		void SetSelection(int id, int index); // -1: no entry
		int GetSelection(int id) const;       // -1: none, or no such list
		void SetCheck(int id, bool checked);
		bool GetCheck(int id) const;
		// A slider's value, 0 to 100 (kept within); -1 for no such slider.
		void SetValue(int id, int value);
		int  GetValue(int id) const;
		// A line under the controls; empty hides it. An error is shown as one.
		void SetMessage(const std::string& text, bool error);
		std::string GetMessage() const;
		void End(int result);

		// The user's own actions, for scripted runs: they travel the same path as a click or
		// a pick (the widget's signal), so the dialog's events follow. False for no such control.
		bool Choose(int id, int index);
		bool Tick(int id, bool checked);
		bool Slide(int id, int value);
		bool Press(int id);
		// Writes what the dialog's window shows now as a PNG.
		bool Snapshot(const std::string& pngPath, std::string& error) const;

		struct Impl;
		Impl* m_pImpl = nullptr;
	};
} // namespace plat
