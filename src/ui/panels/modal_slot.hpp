#pragma once

// Every modal of the window opens on one popup level, and opening a popup
// there replaces whichever one is up. Two dialogs that each opened their modal
// whenever it was missing would knock each other off every frame, and neither
// would be drawn while a modal stayed on the stack. So a modal opens only
// while its level is free, and a dialog whose modal was taken away counts as
// dismissed instead of opening itself again.

namespace velmok::ui::panels {

// Whether a popup or modal (a menu included) is open at the level the caller
// draws at (inside a frame).
bool popupLevelBusy();

// Opens the popup `id` when asked and the level is free; `requested` is
// cleared once it opened, so a request made while another popup is up waits.
void openWhenFree(const char* id, bool& requested);

// Inside a modal: Escape (cancel) or Enter (confirm) went down this frame
// and no popup is open above the modal, which gets the key first.
bool escapePressedInDialog();
bool enterPressedInDialog();

// Inside a plain window that serves as a dialog: as above, while the window
// (or a child of it) has the keyboard focus.
bool escapePressedInWindow();
bool enterPressedInWindow();

// One dialog's hold on its modal, kept across frames.
class ModalSlot {
public:
    // Call every frame the dialog is open, before its BeginPopupModal: opens
    // the modal once the level is free. Returns false when the modal was drawn
    // in the last frame and has since been closed by someone else.
    bool hold(const char* id);
    // Call after drawing the modal in a frame it stays open.
    void drawn();

private:
    int lastDrawnFrame_ = -1;
};

}  // namespace velmok::ui::panels
