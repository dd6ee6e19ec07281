// Dialog.cpp -- the template dialog on GTK 3: a fixed layout in dialog units, a message bar.
#include "platform/Dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <vector>

namespace plat
{
	// The state of one running dialog. It lives on Run's stack, and the signal handlers hold plain
	// pointers to it, so it must outlive the window.
	struct Dialog::Impl
	{
		const SDialogTemplate* pTemplate = nullptr;
		const SDialogEvents* pEvents = nullptr;
		Dialog* pDialog = nullptr;
		GtkWidget* pWindow = nullptr;
		GtkWidget* pMessageBar = nullptr;
		GtkWidget* pMessageLabel = nullptr;
		GMainLoop* pLoop = nullptr;
		// Holds only controls with an id of 0 or more; plain labels and frames use -1 and cannot
		// be looked up.
		std::map<int, GtkWidget*> Controls;
		std::string Message;
		int iResult = -1;
		// Once set, the handlers below stop reporting events to the program.
		bool bEnded = false;
		bool bUpdating = false; // the program is setting a control, not the user
		bool bShownSent = false;

		// Returns null for an unknown id or a widget of the wrong kind, which makes the public
		// setters do nothing in those cases. Derived types pass: a combo box with text is also
		// found as GTK_TYPE_COMBO_BOX.
		GtkWidget* Find(int id, GType type) const
		{
			auto found = Controls.find(id);
			if (found == Controls.end() || !G_TYPE_CHECK_INSTANCE_TYPE(found->second, type))
				return nullptr;
			return found->second;
		}
	};

	namespace
	{
		// The data for one signal connection. Each connection owns its own copy, which FreeTarget
		// deletes when GTK drops the handler.
		struct SSignalTarget
		{
			Dialog::Impl* pImpl;
			int iId;
		};

		void OnChanged(GtkWidget*, gpointer data)
		{
			auto* target = static_cast<SSignalTarget*>(data);
			Dialog::Impl& impl = *target->pImpl;
			// Without the bUpdating test, a program that sets a control from within its Changed
			// handler would trigger that handler again.
			if (impl.bUpdating || impl.bEnded || !impl.pEvents->Changed)
				return;
			impl.pEvents->Changed(*impl.pDialog, target->iId);
		}

		void OnClicked(GtkWidget*, gpointer data)
		{
			auto* target = static_cast<SSignalTarget*>(data);
			Dialog::Impl& impl = *target->pImpl;
			if (impl.bEnded || !impl.pEvents->Command)
				return;
			impl.pEvents->Command(*impl.pDialog, target->iId);
		}

		// Shared by Escape and the close button. With a Command handler and a valid cancel id it
		// only reports the command, and the window stays until the program calls End; otherwise it
		// ends the dialog itself.
		void Cancel(Dialog::Impl& impl)
		{
			if (impl.bEnded)
				return;
			if (impl.pEvents->Command && impl.pTemplate->iCancelId >= 0)
				impl.pEvents->Command(*impl.pDialog, impl.pTemplate->iCancelId);
			else
				impl.pDialog->End(impl.pTemplate->iCancelId);
		}

		gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
		{
			Cancel(*static_cast<Dialog::Impl*>(data));
			// Returning TRUE stops GTK from destroying the window, which Run still uses and
			// destroys itself.
			return TRUE; // the dialog closes through End only
		}

		gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
		{
			// FALSE passes the other keys on, so typing, Tab and Enter keep working in the
			// controls.
			if (event->keyval != GDK_KEY_Escape)
				return FALSE;
			Cancel(*static_cast<Dialog::Impl*>(data));
			return TRUE;
		}

		// Runs once from the main loop after the first draw; removing the source keeps it from
		// being called again.
		gboolean SendShown(gpointer data)
		{
			Dialog::Impl& impl = *static_cast<Dialog::Impl*>(data);
			if (!impl.bEnded && impl.pEvents->Shown)
				impl.pEvents->Shown(*impl.pDialog);
			return G_SOURCE_REMOVE;
		}

		gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data)
		{
			auto* impl = static_cast<Dialog::Impl*>(data);
			if (!impl->bShownSent)
			{
				// Set before the callback is queued, so further draws do not queue a second one.
				impl->bShownSent = true;
				// After this frame, not inside its drawing.
				g_idle_add(SendShown, impl);
			}
			// FALSE lets other draw handlers run as usual.
			return FALSE;
		}

		void FreeTarget(gpointer data, GClosure*)
		{
			delete static_cast<SSignalTarget*>(data);
		}

		void Connect(Dialog::Impl& impl, GtkWidget* widget, const char* signal, GCallback callback, int id)
		{
			g_signal_connect_data(widget, signal, callback, new SSignalTarget{&impl, id}, FreeTarget, GConnectFlags(0));
		}

		// Dialog units from the font the dialog really uses.
		void DialogUnits(GtkWidget* window, double& unitX, double& unitY)
		{
			PangoContext* context = gtk_widget_get_pango_context(window);
			PangoFontMetrics* metrics =
			    pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
			const double charWidth = double(pango_font_metrics_get_approximate_char_width(metrics)) / PANGO_SCALE;
			const double lineHeight =
			    double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
			pango_font_metrics_unref(metrics);
			unitX = (charWidth > 0 ? charWidth : 7.0) / 4.0;
			unitY = (lineHeight > 0 ? lineHeight : 16.0) / 8.0;
		}

		GtkWidget* MakePicture(const SDialogPicture& picture, int width, int height)
		{
			if (!picture.pRgb || picture.uWidth == 0 || picture.uHeight == 0 || width <= 0 || height <= 0)
				return gtk_image_new();
			// The source pixbuf only borrows the caller's pixels, as no destroy function is
			// passed. Scaling makes a separate copy and the image widget takes its own reference
			// to that, so both references held here can be released.
			GdkPixbuf* source =
			    gdk_pixbuf_new_from_data(picture.pRgb, GDK_COLORSPACE_RGB, FALSE, 8, int(picture.uWidth),
			                             int(picture.uHeight), int(picture.uWidth * 3), nullptr, nullptr);
			GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_BILINEAR);
			GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
			g_object_unref(scaled);
			g_object_unref(source);
			return image;
		}

		// Creates the widget and connects its signal, but does not size or place it; Run does that
		// once the units are final.
		GtkWidget* MakeControl(Dialog::Impl& impl, const SDialogControl& control)
		{
			const char* text = control.pszText ? control.pszText : "";
			GtkWidget* widget = nullptr;
			switch (control.eKind)
			{
			case EDialogControl::Picture:
				return gtk_image_new();
			case EDialogControl::GroupBox:
				return gtk_frame_new(text);
			case EDialogControl::Label:
				widget = gtk_label_new(text);
				gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
				return widget;
			case EDialogControl::DropDown:
			{
				widget = gtk_combo_box_text_new();
				// The list keeps its template width however long its entries are.
				GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
				for (GList* cell = cells; cell; cell = cell->next)
					g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
				// Frees only the list nodes; the cells belong to the combo box.
				g_list_free(cells);
				Connect(impl, widget, "changed", G_CALLBACK(OnChanged), control.iId);
				return widget;
			}
			case EDialogControl::CheckBox:
				widget = gtk_check_button_new_with_label(text);
				Connect(impl, widget, "toggled", G_CALLBACK(OnChanged), control.iId);
				return widget;
			case EDialogControl::Slider:
				widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
				gtk_scale_set_digits(GTK_SCALE(widget), 0);
				gtk_scale_set_value_pos(GTK_SCALE(widget), GTK_POS_RIGHT);
				Connect(impl, widget, "value-changed", G_CALLBACK(OnChanged), control.iId);
				return widget;
			case EDialogControl::Button:
			case EDialogControl::DefaultButton:
				widget = gtk_button_new_with_label(text);
				Connect(impl, widget, "clicked", G_CALLBACK(OnClicked), control.iId);
				return widget;
			}
			return gtk_label_new("");
		}
	} // namespace

	// Builds the window, lets the program fill it, lays it out and blocks until End is called.
	// Returns the value given to End, or -1 with error set when there is no display. The template
	// and events are held by pointer, so both must stay alive during the call.
	int Dialog::Run(const SDialogTemplate& dialogTemplate, const SDialogEvents& events, std::string& error)
	{
		error.clear();
		// The checking form reports a missing display instead of ending the process as gtk_init
		// would.
		if (!gtk_init_check(nullptr, nullptr))
		{
			const char* display = g_getenv("DISPLAY");
			error = std::string("cannot open the display") + (display ? std::string(" ") + display : std::string());
			return -1;
		}

		Dialog dialog;
		Impl impl;
		dialog.m_pImpl = &impl;
		impl.pDialog = &dialog;
		impl.pTemplate = &dialogTemplate;
		impl.pEvents = &events;

		GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
		impl.pWindow = window;
		gtk_window_set_title(GTK_WINDOW(window), dialogTemplate.pszTitle ? dialogTemplate.pszTitle : "");
		gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
		gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
		gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
		g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &impl);
		g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &impl);
		g_signal_connect_after(window, "draw", G_CALLBACK(OnDraw), &impl);

		double unitX = 1, unitY = 1;
		DialogUnits(window, unitX, unitY);
		// Rounds to the nearest pixel: 131 units at 1.75 are 229.25, giving 229.
		auto px = [](int units, double unit) { return int(units * unit + 0.5); };

		GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
		gtk_container_add(GTK_CONTAINER(window), box);
		GtkWidget* fixed = gtk_fixed_new();
		gtk_box_pack_start(GTK_BOX(box), fixed, FALSE, FALSE, 0);

		GtkWidget* defaultButton = nullptr;
		// Kept parallel to the template's controls, so index i means the same control in all the
		// loops below. A picture's slot stays null until the last loop.
		std::vector<GtkWidget*> widgets(dialogTemplate.uControlCount, nullptr);
		for (size_t i = 0; i < dialogTemplate.uControlCount; ++i)
		{
			const SDialogControl& control = dialogTemplate.pControls[i];
			if (control.eKind == EDialogControl::Picture)
				continue; // made once its size in pixels is known
			widgets[i] = MakeControl(impl, control);
			gtk_fixed_put(GTK_FIXED(fixed), widgets[i], 0, 0); // measured in place, moved below
			if (control.iId >= 0)
				impl.Controls[control.iId] = widgets[i];
			if (control.eKind == EDialogControl::DefaultButton)
				defaultButton = widgets[i];
		}
		impl.pMessageBar = gtk_info_bar_new();
		impl.pMessageLabel = gtk_label_new("");
		gtk_label_set_line_wrap(GTK_LABEL(impl.pMessageLabel), TRUE);
		gtk_label_set_max_width_chars(GTK_LABEL(impl.pMessageLabel), 60);
		gtk_label_set_xalign(GTK_LABEL(impl.pMessageLabel), 0.0f);
		gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(impl.pMessageBar))),
		                  impl.pMessageLabel);
		gtk_box_pack_start(GTK_BOX(box), impl.pMessageBar, FALSE, FALSE, 0);

		// Called once all controls with ids and the message bar exist, but before anything is
		// measured, so that the entries filled in here count towards the layout's width.
		if (events.Init)
			events.Init(dialog);

		// A theme's lists can need more room than the template's font did: the whole layout
		// widens (up to half as much again) until the longest entry of every list fits.
		const double fontUnitX = unitX;
		for (size_t i = 0; i < dialogTemplate.uControlCount; ++i)
		{
			const SDialogControl& control = dialogTemplate.pControls[i];
			if (control.eKind != EDialogControl::DropDown || control.iWidth <= 0)
				continue;
			// Measured at full length (a list's width is its widest entry's), then cut again
			// where it must be.
			gtk_widget_show_all(widgets[i]); // a hidden widget measures as nothing
			GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widgets[i]));
			for (GList* cell = cells; cell; cell = cell->next)
				g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_NONE, nullptr);
			int minimum = 0, widest = 0;
			gtk_widget_get_preferred_width(widgets[i], &minimum, &widest);
			for (GList* cell = cells; cell; cell = cell->next)
				g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
			g_list_free(cells);
			// With a font unit of 2, a list of 82 units whose widest entry needs 200 pixels raises
			// unitX to about 2.44. One needing 300 would ask for 3.66 and is held at 3, where its
			// text is cut with an ellipsis.
			unitX = std::max(unitX, std::min(double(widest) / control.iWidth, fontUnitX * 1.5));
		}
		gtk_widget_set_size_request(fixed, px(dialogTemplate.iWidth, unitX), px(dialogTemplate.iHeight, unitY));
		for (size_t i = 0; i < dialogTemplate.uControlCount; ++i)
		{
			const SDialogControl& control = dialogTemplate.pControls[i];
			const int width = px(control.iWidth, unitX), height = px(control.iHeight, unitY);
			if (control.eKind == EDialogControl::Picture)
			{
				// The picture is scaled to the final units, so it still spans its place when the
				// lists have widened the layout.
				widgets[i] = MakePicture(dialogTemplate.Picture, width, height);
				gtk_fixed_put(GTK_FIXED(fixed), widgets[i], 0, 0);
			}
			else if (control.eKind == EDialogControl::DropDown || control.eKind == EDialogControl::Slider)
				gtk_widget_set_size_request(widgets[i], width, -1); // its height is the open list's, or the bar's
			else if (control.eKind != EDialogControl::Label && control.eKind != EDialogControl::CheckBox)
				gtk_widget_set_size_request(widgets[i], width, height);
			gtk_fixed_move(GTK_FIXED(fixed), widgets[i], px(control.iX, unitX), px(control.iY, unitY));
		}
		gtk_widget_show_all(window);
		// Showing the whole window has also shown the message bar, so it is hidden again unless
		// Init left a message.
		if (impl.Message.empty())
			gtk_widget_hide(impl.pMessageBar);
		if (defaultButton)
		{
			// A widget must be allowed to be the default before the window accepts it as one;
			// Enter then activates it.
			gtk_widget_set_can_default(defaultButton, TRUE);
			gtk_window_set_default(GTK_WINDOW(window), defaultButton);
			gtk_widget_grab_focus(defaultButton);
		}

		// Init may already have called End. Starting the loop then would wait forever, because End
		// had no loop to quit.
		if (!impl.bEnded)
		{
			impl.pLoop = g_main_loop_new(nullptr, FALSE);
			g_main_loop_run(impl.pLoop);
			g_main_loop_unref(impl.pLoop);
			impl.pLoop = nullptr;
		}
		// Destroying the window drops its signal handlers and frees their targets while impl still
		// exists.
		gtk_widget_destroy(window);
		// Let the window go from the screen before the caller moves on (and maybe exits).
		while (gtk_events_pending())
			gtk_main_iteration_do(FALSE);
		return impl.iResult;
	}

	void Dialog::SetItems(int id, const std::vector<std::string>& texts)
	{
		GtkWidget* list = m_pImpl->Find(id, GTK_TYPE_COMBO_BOX_TEXT);
		if (!list)
			return;
		// Clearing a list that has a selection emits "changed"; the flag keeps that from being
		// reported as the user's choice.
		m_pImpl->bUpdating = true;
		gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(list));
		for (const std::string& text : texts)
			gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), text.c_str());
		m_pImpl->bUpdating = false;
	}

	void Dialog::SetSelection(int id, int index)
	{
		GtkWidget* list = m_pImpl->Find(id, GTK_TYPE_COMBO_BOX);
		if (!list)
			return;
		m_pImpl->bUpdating = true;
		gtk_combo_box_set_active(GTK_COMBO_BOX(list), index < 0 ? -1 : index);
		m_pImpl->bUpdating = false;
	}

	// Gives -1 both when nothing is selected and when there is no such list.
	int Dialog::GetSelection(int id) const
	{
		GtkWidget* list = m_pImpl->Find(id, GTK_TYPE_COMBO_BOX);
		return list ? gtk_combo_box_get_active(GTK_COMBO_BOX(list)) : -1;
	}

	void Dialog::SetCheck(int id, bool checked)
	{
		GtkWidget* box = m_pImpl->Find(id, GTK_TYPE_TOGGLE_BUTTON);
		if (!box)
			return;
		m_pImpl->bUpdating = true;
		gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), checked);
		m_pImpl->bUpdating = false;
	}

	void Dialog::SetValue(int id, int value)
	{
		GtkWidget* slider = m_pImpl->Find(id, GTK_TYPE_SCALE);
		if (!slider)
			return;
		m_pImpl->bUpdating = true;
		// Clamped to the slider's range of 0 to 100.
		gtk_range_set_value(GTK_RANGE(slider), value < 0 ? 0 : (value > 100 ? 100 : value));
		m_pImpl->bUpdating = false;
	}

	int Dialog::GetValue(int id) const
	{
		GtkWidget* slider = m_pImpl->Find(id, GTK_TYPE_SCALE);
		// The widget stores a double; adding a half rounds it, so 49.6 reads as 50 instead of
		// being cut to 49.
		return slider ? int(gtk_range_get_value(GTK_RANGE(slider)) + 0.5) : -1;
	}

	// Unlike SetValue this leaves bUpdating alone, so moving the slider reports Changed as a
	// user's drag would. Choose and Tick differ from SetSelection and SetCheck in the same way.
	bool Dialog::Slide(int id, int value)
	{
		GtkWidget* slider = m_pImpl->Find(id, GTK_TYPE_SCALE);
		if (!slider)
			return false;
		gtk_range_set_value(GTK_RANGE(slider), value < 0 ? 0 : (value > 100 ? 100 : value));
		return true;
	}

	bool Dialog::GetCheck(int id) const
	{
		GtkWidget* box = m_pImpl->Find(id, GTK_TYPE_TOGGLE_BUTTON);
		return box && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
	}

	void Dialog::SetMessage(const std::string& text, bool error)
	{
		m_pImpl->Message = text;
		// An error reads as one under any theme, not only where the bar's colours say so.
		gchar* escaped = g_markup_escape_text(text.c_str(), -1);
		const std::string markup =
		    error ? std::string("<span foreground=\"#B00000\" weight=\"bold\">") + escaped + "</span>" : escaped;
		// The markup string already holds its own copy, so the escaped text can go.
		g_free(escaped);
		gtk_label_set_markup(GTK_LABEL(m_pImpl->pMessageLabel), markup.c_str());
		gtk_info_bar_set_message_type(GTK_INFO_BAR(m_pImpl->pMessageBar), error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO);
		if (text.empty())
			gtk_widget_hide(m_pImpl->pMessageBar);
		else
			gtk_widget_show_all(m_pImpl->pMessageBar);
	}

	std::string Dialog::GetMessage() const
	{
		// The plain text as it was set, without the markup added for display.
		return m_pImpl->Message;
	}

	// Only the first call counts; later ones leave the result unchanged. It does not destroy the
	// window itself but lets Run's loop return, so it can be called from within an event handler.
	void Dialog::End(int result)
	{
		if (m_pImpl->bEnded)
			return;
		m_pImpl->bEnded = true;
		m_pImpl->iResult = result;
		if (m_pImpl->pLoop)
			g_main_loop_quit(m_pImpl->pLoop);
	}

	bool Dialog::Choose(int id, int index)
	{
		GtkWidget* list = m_pImpl->Find(id, GTK_TYPE_COMBO_BOX);
		if (!list)
			return false;
		gtk_combo_box_set_active(GTK_COMBO_BOX(list), index);
		// Reads the selection back, so an index the list does not have gives false. The Changed
		// handler has already run by then, and a selection it altered gives false as well.
		return gtk_combo_box_get_active(GTK_COMBO_BOX(list)) == index;
	}

	bool Dialog::Tick(int id, bool checked)
	{
		GtkWidget* box = m_pImpl->Find(id, GTK_TYPE_TOGGLE_BUTTON);
		if (!box)
			return false;
		gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), checked);
		return true;
	}

	bool Dialog::Press(int id)
	{
		GtkWidget* button = m_pImpl->Find(id, GTK_TYPE_BUTTON);
		// Check boxes derive from GtkButton and would pass the type test, so they are turned away
		// here; Tick is for those.
		if (!button || GTK_IS_TOGGLE_BUTTON(button))
			return false;
		// The click is delivered before this returns, so the Command handler has finished and may
		// already have ended the dialog.
		gtk_button_clicked(GTK_BUTTON(button));
		return true;
	}

	bool Dialog::Snapshot(const std::string& pngPath, std::string& error) const
	{
		GtkWidget* window = m_pImpl->pWindow;
		// Changes made just before (a pick, a tick) are laid out on the next frames first:
		// drawing a widget that still waits for its size draws nothing.
		const gint64 until = g_get_monotonic_time() + 250 * 1000;
		// Keeps handling events for the full 250 ms, sleeping 5 ms between rounds so that the
		// frame clock can advance. Handlers of the program may run during this time.
		while (g_get_monotonic_time() < until)
		{
			while (gtk_events_pending())
				gtk_main_iteration_do(FALSE);
			g_usleep(5 * 1000);
		}
		const int width = gtk_widget_get_allocated_width(window);
		const int height = gtk_widget_get_allocated_height(window);
		// GTK reports a size of 1 by 1 for a widget that has not been given its place yet.
		if (width <= 1 || height <= 1)
		{
			error = "the dialog has not been laid out yet";
			return false;
		}
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
		cairo_t* cr = cairo_create(surface);
		gtk_widget_draw(window, cr);
		cairo_destroy(cr);
		// Failures to create or draw on the surface also surface here, since cairo keeps the first
		// error in the object and returns it.
		const cairo_status_t status = cairo_surface_write_to_png(surface, pngPath.c_str());
		cairo_surface_destroy(surface);
		if (status != CAIRO_STATUS_SUCCESS)
		{
			error = pngPath + ": " + cairo_status_to_string(status);
			return false;
		}
		return true;
	}
} // namespace plat
