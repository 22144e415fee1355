#pragma once

#include <array>
#include <functional>
#include <string>

namespace velmok::ui::dialogs {

// The small modal "Add to Comparison" that asks for the name a run is kept
// under in the comparison list. The owner sets `onConfirm`, calls open() with
// a proposed name and render() every frame; the modal opens through
// `openRequested` on the next frame.
class ComparisonNameDialog {
public:
    static constexpr const char* kTitle = "Add to Comparison";
    static constexpr std::size_t kBufferSize = 128;
    static constexpr std::size_t kMaxNameLength = 63;
    static constexpr const char* kEmptyName = "Name cannot be empty";
    static constexpr const char* kNameTooLong = "Name too long (max 63 characters)";

    bool isOpen = false;
    bool confirmed = false;
    bool openRequested = false;
    std::array<char, kBufferSize> nameBuffer{};
    std::string name;
    std::string errorText;
    std::function<void(const std::string&)> onConfirm;

    // Starts from the proposal (cut to what the field holds) with no message.
    void open(const std::string& proposal);

    // "OK": accepts the field's text, trimmed, when it is not blank and not
    // longer than 63 characters before trimming, closes and calls
    // `onConfirm`; returns whether the dialog closed. A refused name, or a
    // callback that throws, leaves it open with the message.
    bool confirm();
    // "Cancel": closes without calling back.
    void cancel();

    void render();
};

}  // namespace velmok::ui::dialogs
