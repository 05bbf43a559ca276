/*
 * Runs the gold room from opening to start. viewDidLoad begins a two-second collection of pictures
 * and calls initUI, at once or after a woman's first-time instructions. initUI fetches the reply
 * on a worker, then on the main thread processSeverData takes the right and adds the tips panel
 * before setUI builds the head tiles. Each tile's picture downloads on its own and ends in
 * pictureArrived, which queues it for a flip or fades it in. The start button leads through
 * playerInfoForStart, which checks the right and the role name, to the startTrueHeart callback.
 */
#include "Classes/games/gold/GoldTrueHeartController.h"
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/widgets/TallScreen.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PulsingHaloView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <cstdlib>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;
using platform::PlistValue;
using platform::UserDefaults;

GoldTrueHeartController::GoldTrueHeartController()
{
    // The sex is read once under the settings mutex; a later change of the settings does not alter
    // a room already built.
    std::lock_guard lock(globalSettingsMutex());
    m_male = g_settings.isMale != 0;
}

GoldTrueHeartController::~GoldTrueHeartController() = default;

void GoldTrueHeartController::loadView()
{
    auto root = make<View>(Screen::main().bounds());
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void GoldTrueHeartController::viewDidLoad()
{
    m_makeHeadAnimation = true;
    // The two seconds count from here, not from the request in initUI. A woman who reads the
    // instructions for longer than that sees her pictures fade in, since the collection is over
    // before the first download starts.
    m_startFlips = platform::RunLoop::main().runAfter(2s, [this] { StartMakeAnimation(); });
    m_aniTimes = 0;
    m_arrayShouldDoAnimation.clear();
    m_observers.observe(kTextFieldTextDidChangeNotification, [this](const platform::Notification&) { textFieldDidChangeNotification(); });
    setTitle("疯狂大咖秀");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        if (onGoBack)
            onGoBack();
    });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "说明", [this] {
        if (showRules)
            showRules();
    });
    const Rect bounds = view()->bounds();
    auto background = make<ImageView>(bounds);
    background->setImage(Image::named(m_male ? "gold_trueHeart_wait_bg.jpg" : "gold_trueHeart_wait_bg2.jpg"));
    view()->insertSubview(background, 0);
    // The instructions appear until dismissInstructions has stored the flag. While they are up
    // nothing is requested, because initUI makes the request.
    if (m_male || UserDefaults::account().boolean(TrueHeartDefaultsKeys::FamaleHasGetIn)) {
        initUI();
    } else {
        m_tipImageView = make<ImageView>(bounds);
        m_tipImageView->setImage(Image::named(isTallScreen() ? "gold_tip_image1.png" : "gold_tip_image.png"));
        m_tipImageView->setUserInteractionEnabled(true);
        auto tap = make<TapGestureRecognizer>([this](GestureRecognizer&) { dismissInstructions(); });
        m_tipImageView->addGestureRecognizer(tap);
        view()->addSubview(m_tipImageView);
    }
    auto bar = make<NavigationBar2>(Rect(0, 0, bounds.width(), 64));
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setTopInset(20);
    bar->setItems({ &navigationItem() });
    // Added last, so the bar lies above the background and the full-screen instructions and its
    // back button stays within reach.
    view()->addSubview(bar);
}

void GoldTrueHeartController::dismissInstructions()
{
    if (m_tipImageView)
        m_tipImageView->removeFromSuperview();
    m_tipImageView = nullptr;
    platform::UserHandle::current().setDefault(TrueHeartDefaultsKeys::FamaleHasGetIn, PlistValue(true));
    initUI();
}

void GoldTrueHeartController::initUI()
{
    m_startButton = make<Button>(Rect(127, isTallScreen() ? 390 : 320, 72, 120));
    m_startButton->setImage(Image::named("gold_true_heart_start.png"));
    m_startButton->setAccessibilityLabel("开始");
    m_startButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { startGoldTrueHeart(); });
    // The pulsing halo, centred on the button, just below it.
    auto halo = make<PulsingHaloView>();
    halo->setCenter(m_startButton->center());
    view()->addSubview(halo);
    view()->addSubview(m_startButton);
    // The weak pointer expires with the controller. The worker carries `this` but does not use it;
    // the main-thread tasks lock the pointer first, so a reply that comes after the room has
    // closed is dropped.
    std::weak_ptr<int> alive = m_alive;
    auto fetch = fetchGoldTrueHeartInit;
    // Credentials and account are taken now, before the worker starts, so the request and the
    // stored time-out belong to the user who opened the room even if the sign-in changes
    // meanwhile. The fetch function is copied for the same trip, which spares the worker any
    // access to the members.
    platform::DispatchQueue::global().async([this, alive, fetch, credentials = currentCredentials(), account = platform::UserHandle::current()] {
        CarriedCredentials carried(credentials);
        std::optional<std::string> reply = fetch ? fetch() : std::nullopt;
        if (!reply || reply->empty()) {
            // Without a reply there is neither a tips panel nor a role field. A man can still
            // start, while a woman is refused because the right comes with the reply.
            platform::runOnMain([this, alive] {
                if (alive.lock())
                    alert("队列用户头像获取失败，请检查网络");
            });
            return;
        }
        platform::runOnMain([this, alive, text = *reply, account] {
            if (!alive.lock())
                return;
            // This runs even when the reply lists no users, since it also stores the time-out and
            // adds the panel.
            auto users = processSeverData(text, account);
            if (!users.empty())
                setUI(users);
        });
    });
}

std::vector<GoldInitReply::User> GoldTrueHeartController::processSeverData(const std::string& text, const platform::UserHandle& account)
{
    GoldInitReply reply = readGoldInitReply(text);
    // An empty or non-numeric text gives 0, which the test below takes as no time-out, so an
    // earlier stored value stays.
    const long long timeOut = std::atoll(reply.timeOut.c_str());
    // The time-out is the answer to the account that opened the room: kept
    // only while that account is signed in.
    if (timeOut > 0)
        (void)account.write("the gold game's waiting time", [&] {
            UserDefaults& defaults = account.defaults();
            defaults.set(TrueHeartDefaultsKeys::GoldHungUpTimeOut, PlistValue(int64_t(timeOut)));
            return defaults.synchronize();
        });
    // For a woman "1" permits the start and "0" brings the apply button in setDefualtUI. Any other
    // text, such as the empty one of a missing tag, does neither, and her start stays refused.
    if (reply.right == "1")
        m_famalIsHasRight = true;
    if (m_male)
        setTipUI(reply.tip1, reply.tip2);
    else
        setDefualtUI(reply.right, reply.tip1, reply.tip2);
    return reply.users;
}

void GoldTrueHeartController::setTipUI(const std::string& tip1, const std::string& tip2)
{
    m_panel = make<ImageView>(Rect(22, isTallScreen() ? 234 : 190, 276, 77));
    m_panel->setImage(Image::named("gold_trueheart_tip_bg.png"));
    int line = 0;
    // Each tip falls back to its built-in text on its own, so one from the service can stand
    // beside one from here.
    for (const auto& text : { tip1.empty() ? std::string("真心话金币专区，提供高质量的聊天服务") : tip1, tip2.empty() ? std::string("1分钟10金币") : tip2 }) {
        // The comparison sees `line` before the increment: the first label stands at 6, the second
        // at 36.
        auto label = make<Label>(Rect(0, line++ == 0 ? 6 : 36, 276, 30));
        label->setFont(Font::systemFont(14));
        label->setBackgroundColor(Color::clear());
        label->setTextAlignment(TextAlignment::Center);
        label->setText(text);
        m_panel->addSubview(label);
    }
    view()->addSubview(m_panel);
}

void GoldTrueHeartController::setDefualtUI(const std::string& right, const std::string& tip1, const std::string& tip2)
{
    const Rect bounds = view()->bounds();
    if (right == "0") {
        m_applyButton = make<Button>(Rect(220, bounds.height() - 70, 76, 28));
        m_applyButton->setBackgroundImage(Image::named("eligible_applay.png"));
        m_applyButton->setTitle("申请资格");
        m_applyButton->setTitleColor(Color::rgb(205, 37, 37));
        m_applyButton->titleLabel()->setFont(Font::systemFont(12));
        m_applyButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { eligibleApply(); });
        view()->addSubview(m_applyButton);
    }
    m_panel = make<ImageView>(Rect(22, isTallScreen() ? 219 : 175, 276, 107));
    m_panel->setImage(Image::named("gold_trueheart_tip_bg.png"));
    // The role field sits inside this panel, so the panel has to take part in touch handling for
    // the field to be tapped.
    m_panel->setUserInteractionEnabled(true);
    auto text = make<Label>(Rect(10, 12, 256, 40));
    text->setBackgroundColor(Color::clear());
    text->setFont(Font::systemFont(14));
    text->setNumberOfLines(2);
    text->setTextColor(Color::darkGray());
    text->setTextAlignment(TextAlignment::Center);
    // Both tips are needed here, unlike in setTipUI: if either is empty, the built-in sentence
    // replaces the pair.
    text->setText(!tip1.empty() && !tip2.empty() ? tip1 + tip2 : "只要通话时间超过三分钟，就能奖励相应的金币（获得好评奖励金币更多）");
    m_panel->addSubview(text);
    auto divider = make<ImageView>(Rect(5, 55, 270, 2));
    divider->setImage(Image::named("gold_trueHeart_sq.png"));
    m_panel->addSubview(divider);
    m_textFeild = make<TextField>(Rect(77, 63, 276 - 105, 25));
    m_textFeild->setDelegate(this);
    m_textFeild->setTextAlignment(TextAlignment::Left);
    m_textFeild->setReturnKeyType(ReturnKeyType::Done);
    m_textFeild->setPlaceholder("比如晴岚星......");
    // The hint in a warm grey, clearly lighter than a typed name and still
    // readable (4.5:1) on the field's light ground and on the panel's cream.
    m_textFeild->setPlaceholderColor(Color::rgb(104, 100, 94));
    // The text stands 8 points off the field's left edge.
    m_textFeild->setLeftView(make<View>(Rect(0, 0, 8, 25)));
    // This is the name stored by textFieldShouldReturn. A name typed without the Done key serves
    // the start but is not remembered.
    const std::string saved = UserDefaults::account().string(TrueHeartDefaultsKeys::GoldUserChar);
    if (!saved.empty()) {
        m_textFeild->setText(saved);
        // A deep teal reads on the panel's cream (4.5:1).
        m_textFeild->setTextColor(Color::rgb(47, 112, 98));
    } else {
        m_textFeild->setTextColor(Color::rgb(29, 33, 36));
        Image field = Image::named("gold_textField_bg.png");
        m_textFeild->setBackgroundImage(field.stretchable(field.size().width / 2, field.size().height / 2));
    }
    m_panel->addSubview(m_textFeild);
    auto caption = make<Label>(Rect(8, 56, 70, 40));
    caption->setText("大咖名：");
    caption->setTextColor(Color::rgb(52, 58, 64));
    caption->setTextAlignment(TextAlignment::Right);
    caption->setFont(Font::systemFont(16));
    caption->setBackgroundColor(Color::clear());
    m_panel->addSubview(caption);
    view()->addSubview(m_panel);
}

void GoldTrueHeartController::setUI(const std::vector<GoldInitReply::User>& users)
{
    for (size_t i = 0; i < users.size() && i < 4; ++i) {
        const auto& user = users[i];
        // The reader may close its list with a blank entry; it gets no tile.
        if (user.name.empty() && user.imgUrl.empty())
            continue;
        // Tiles are 63 wide and start 71 apart, which leaves gaps of 8: the first starts at 22,
        // the fourth at 235 and ends at 298.
        auto head = make<FamaleHead>(Rect(22 + 71 * double(i), 80, 63, 88));
        view()->addSubview(head);
        m_heads.push_back(head);
        head->_FamaleName()->setText(user.name);
        Label* name = head->_FamaleName();
        Animator::animate(0.5, [name] { name->setAlpha(1); });
        if (user.imgUrl.empty())
            continue;
        std::weak_ptr<int> alive = m_alive;
        auto download = downLoadImagesElement;
        // The worker holds the tile weakly: a view is only ever released on
        // the main thread.
        std::weak_ptr<FamaleHead> tile = head;
        platform::DispatchQueue::global().async([this, alive, download, tile, url = user.imgUrl] {
            auto body = download ? download(url) : std::nullopt;
            if (!body)
                return;
            platform::runOnMain([this, alive, tile, bytes = *body] {
                Ref<FamaleHead> head = tile.lock();
                if (!alive.lock() || !head)
                    return;
                Image picture = Image::fromData(bytes);
                // Bytes that give no picture end here, and the tile stays as it was, with its name
                // if there is one.
                if (picture.isNull())
                    return;
                pictureArrived(head, picture);
            });
        });
    }
}

void GoldTrueHeartController::pictureArrived(const Ref<FamaleHead>& head, Image picture)
{
    // While collecting, pictures wait in the queue in order of arrival, not of tile. Afterwards
    // they fade in directly, so the queue no longer grows once the flips run and didMakeAnimation
    // can take its size as final.
    if (m_makeHeadAnimation) {
        m_arrayShouldDoAnimation.push_back({ head, std::move(picture) });
        return;
    }
    ImageView* view = head->_FamaleHeadVW();
    Animator::animate(0.5, [view, picture] {
        view->setImage(picture);
        view->setAlpha(1);
    });
}

void GoldTrueHeartController::StartMakeAnimation()
{
    // Cleared before the timer starts, so that no picture joins the queue during the flips.
    m_makeHeadAnimation = false;
    m_aniTimer = platform::RunLoop::main().scheduleTimer(250ms, true, [this] { didMakeAnimation(); });
}

void GoldTrueHeartController::didMakeAnimation()
{
    // m_aniTimes is both the index of the next flip and the count of those handled. With two
    // queued pictures the first two ticks flip them and the third ends the timer; with an empty
    // queue the first tick ends it.
    if (m_aniTimes >= int(m_arrayShouldDoAnimation.size())) {
        m_aniTimer.invalidate();
        return;
    }
    Flip entry = m_arrayShouldDoAnimation[size_t(m_aniTimes)];
    if (entry.head && !entry.picture.isNull()) {
        KeyPathAnimation turn;
        turn.keyPath = "transform.rotation.y";
        turn.from = 0.0;
        turn.to = 3.14;
        turn.duration = 0.5;
        // The tile keeps its turned position instead of springing back when the animation ends.
        turn.holdsEndValue = true;
        Animator::addAnimation(*entry.head->_FamaleHeadVW(), turn, "transform");
        // A quarter second is half of the 0.5 s turn, about when the tile stands edge-on, so the
        // change of picture is hardly seen. The timer is stored in a member to outlive this call,
        // and the captured entry keeps the tile and picture for it.
        m_flipHalves.push_back(platform::RunLoop::main().runAfter(250ms, [entry] { entry.head->_FamaleHeadVW()->setImage(entry.picture); }));
    }
    ++m_aniTimes;
}

void GoldTrueHeartController::textFieldDidChangeNotification()
{
    // There is no field on a man's side, nor on a woman's before the reply has been handled.
    if (!m_textFeild)
        return;
    const std::string text = m_textFeild->text();
    const std::string language = keyboardLanguage ? keyboardLanguage() : std::string();
    // The simplified-Chinese keyboard leaves the text alone while it is
    // still composing; ours enters whole characters only (the window takes
    // committed text, never an input method's marked text), so a change
    // here is always final.
    const size_t limit = language == "zh-Hans" ? 6 : 12;
    // The limit counts UTF-16 units while the text is UTF-8, so it is converted to a byte offset
    // before the cut. With a limit of 6, seven Chinese characters of three bytes each are cut at
    // byte 18, which leaves six whole ones.
    if (utf16Length(text) > limit)
        m_textFeild->setText(text.substr(0, utf8OffsetOfUtf16(text, limit)));
}

bool GoldTrueHeartController::textFieldShouldReturn(TextField& field)
{
    // An empty name is stored too; setDefualtUI then treats it as no saved name and shows the
    // placeholder.
    platform::UserHandle::current().setDefault(TrueHeartDefaultsKeys::GoldUserChar, PlistValue(field.text()));
    field.resignFirstResponder();
    return true;
}

void GoldTrueHeartController::eligibleApply()
{
    if (showGoldApplayview)
        showGoldApplayview();
}

void GoldTrueHeartController::alert(const std::string& message)
{
    make<AlertView>(kTrueHeartAlertTitle, message, nullptr, "确定")->show();
}

std::optional<TrueHeartPlayerInfo> GoldTrueHeartController::playerInfoForStart()
{
    // The right is checked before the name, so a woman who lacks both is told about the right
    // first. The same alert appears while the reply is still on its way.
    if (!m_male && !m_famalIsHasRight) {
        alert("您还没有获取申请资格");
        return std::nullopt;
    }
    if (!m_male && (!m_textFeild || m_textFeild->text().empty())) {
        alert("角色名不能为空");
        return std::nullopt;
    }
    TrueHeartPlayerInfo info;
    info.sex = m_male ? 0 : 1;
    info.usercity = kNationwide;
    info.city = kNationwide;
    info.pattern = 1;
    info.times = 10;
    info.netString = netFlag ? netFlag() : std::string();
    // The scene number under which the scene list opens this room.
    info.sceneID = "22";
    info.mode = "gold";
    // Only the host side sends a role name; the checks above ensure that the field exists and is
    // not empty.
    if (!m_male)
        info.role = m_textFeild->text();
    return info;
}

void GoldTrueHeartController::startGoldTrueHeart()
{
    auto info = playerInfoForStart();
    // A refusal has already been shown by playerInfoForStart, so an empty result ends here
    // silently.
    if (info && startTrueHeart)
        startTrueHeart(*info);
}

}
