/*
 * Gets one picture from the album or the camera for a chat screen and hands it to the send
 * callback. Opening presents a picker wrapped in a stack, and closing clears that stack, so a null
 * stack means no picking is under way and a late result is dropped. An album picture passes
 * through a confirmation screen, a camera picture only if m_confirmCamera is set. Either way the
 * stack is closed before the picture is sent.
 */
#include "Classes/chat/input/ChatPicturePicker.h"

#include "Classes/chat/input/SendPictureConfirm.h"
#include "Classes/widgets/CommVC.h"

namespace murrex {

using namespace platform::ui;

ChatPicturePicker::ChatPicturePicker(ViewController& screen, Show showMessage, Send send)
    : m_screen(screen)
    , m_show(std::move(showMessage))
    , m_send(std::move(send))
{
}

ChatPicturePicker::~ChatPicturePicker()
{
    // The picker may outlive this object, so its pointer back here is cleared.
    if (auto* picker = m_stack ? m_stack->picker() : nullptr)
        picker->setDelegate(nullptr);
}

void ChatPicturePicker::pickFromLibrary()
{
    open(ImagePickerSource::PhotoLibrary);
}

void ChatPicturePicker::takeWithCamera()
{
    open(ImagePickerSource::Camera);
}

void ChatPicturePicker::open(ImagePickerSource source)
{
    if (!ImagePickerController::isSourceTypeAvailable(source)) {
        if (m_show)
            m_show("连接到图片库错误");
        return;
    }
    m_fromCamera = source == ImagePickerSource::Camera;
    auto picker = makeImagePicker(source);
    picker->setDelegate(this);
    if (m_fromCamera)
        picker->view()->setBackgroundColor(Color::clear());
    m_stack = make<ImagePickerStack>(picker);
    // The camera opens at once; the album slides in.
    m_screen.presentViewController(m_stack, !m_fromCamera);
}

void ChatPicturePicker::close(bool animated)
{
    m_screen.dismissViewController(animated);
    m_stack = nullptr;
}

void ChatPicturePicker::imagePickerDidFinishPicking(ImagePickerController&, const Image& image)
{
    if (!m_stack)
        return;
    if (m_fromCamera && !m_confirmCamera) {
        close(true);
        if (m_send)
            m_send(image, true, 0);
        return;
    }
    auto confirm = make<SendPictureConfirm>(image);
    confirm->set_isWuhen(m_traceless && m_traceless());
    // The confirmation screen stores the send callback; a strong reference inside it would make
    // the screen own itself and never be freed.
    std::weak_ptr<SendPictureConfirm> weak = confirm;
    confirm->setCancelCallback([this](std::any, bool flag) {
        if (flag && m_stack) {
            m_stack->popViewController(true);
            m_stack->setNavigationBarHidden(false, true);
        }
    });
    bool fromCamera = m_fromCamera;
    confirm->setSendCallback([this, weak, image, fromCamera](std::any, bool flag) {
        auto screen = weak.lock();
        if (!flag || !screen)
            return;
        // Read before closing, which lets go of the stack holding this screen.
        int32_t seconds = screen->_pictureShowTime;
        close(true);
        if (m_send)
            m_send(image, fromCamera, seconds);
    });
    m_stack->setNavigationBarHidden(true, false);
    m_stack->pushViewController(confirm, true);
}

void ChatPicturePicker::imagePickerDidCancel(ImagePickerController&)
{
    close(true);
}

}
