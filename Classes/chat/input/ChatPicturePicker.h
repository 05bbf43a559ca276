// Taking a picture for a chat: the photo library or the camera, presented
// by the chat's screen; a library picture (and, where the screen asks, a
// camera shot) is confirmed on the picker's own stack before it is handed
// back. "连接到图片库错误" when the source is not there.
#pragma once

#include "Classes/widgets/CommVC.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class ChatPicturePicker final : private platform::ui::ImagePickerDelegate {
public:
    // The picture, whether the camera took it, and the display seconds the
    // confirmation chose (0 for an unconfirmed camera shot).
    using Send = std::function<void(const platform::ui::Image&, bool fromCamera, int32_t seconds)>;
    using Show = std::function<void(const std::string&)>;

    ChatPicturePicker(platform::ui::ViewController& screen, Show showMessage, Send send);
    ~ChatPicturePicker() override;
    ChatPicturePicker(const ChatPicturePicker&) = delete;
    ChatPicturePicker& operator=(const ChatPicturePicker&) = delete;

    // Whether a camera shot goes through the confirmation too (the chat
    // screen) or is sent at once (the free-SMS screen).
    void setConfirmCameraShots(bool on) { m_confirmCamera = on; }
    // Whether the chat is in traceless mode when a picture is confirmed: the
    // confirmation then offers the display seconds and the picture goes
    // traceless. Unset: never.
    void setTracelessQuery(std::function<bool()> traceless) { m_traceless = std::move(traceless); }

    void pickFromLibrary();
    void takeWithCamera();
    // The picker on screen (its first controller is the picker), or null.
    ImagePickerStack* stack() const { return m_stack.get(); }

private:
    void open(platform::ui::ImagePickerSource source);
    void imagePickerDidFinishPicking(platform::ui::ImagePickerController&, const platform::ui::Image& image) override;
    void imagePickerDidCancel(platform::ui::ImagePickerController&) override;
    void close(bool animated);

    platform::ui::ViewController& m_screen;
    Show m_show;
    Send m_send;
    std::function<bool()> m_traceless;
    bool m_confirmCamera { true };
    bool m_fromCamera { false };
    platform::ui::Ref<ImagePickerStack> m_stack;
};

}
