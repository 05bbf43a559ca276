// The media-message chat of tests and driver scripts.
#include "Classes/chat/input/MediaChatPreview.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/DB.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Shows the stored talk with one peer as a table of bubbles and serves as host for the input bar,
// the picture picker and the media sender. The records in m_records are the source: rebuild()
// turns each one into a bubble, reloads the table and scrolls to the end, so a change to a record
// shows once rebuild() has run. Row 0 is the date header, hence bubble i sits in row i + 1
// throughout. The media sender and the picker exist from construction on, but the views appear in
// loadView(), which has to run before any call that uses the input bar.
MediaChatPreview::MediaChatPreview(ScreenContext& context, std::string peer)
    : m_context(context)
    , m_peer(std::move(peer))
{
    setTitle(m_peer);
    m_media = std::make_unique<ChatMediaMessages>(*this, ChatMediaMessages::Screen::Talk);
    // Both callbacks capture this, so the picker must not call them once the screen is gone. The
    // flag the picker reports is dropped and false is passed on instead; the seconds go through
    // unchanged.
    m_picker = std::make_unique<ChatPicturePicker>(
        *this, [this](const std::string& text) { showMessage(text); },
        [this](const Image& image, bool, int32_t seconds) { m_media->sendPictureProcess(image, false, seconds); });
}

// m_media goes first, while the records and views that its host calls reach still exist. Left to
// member order it would outlive them, since it is declared before them. The bar is null if the
// view was never loaded.
MediaChatPreview::~MediaChatPreview()
{
    m_media.reset();
    if (m_bar)
        m_bar->setRootViewController(nullptr);
}

void MediaChatPreview::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::hex(0xebebeb));
    setView(root);
    // The table fills the space between the 64-point navigation bar and the 44-point input bar. On
    // a screen 568 high it gets 568 - 44 - 64 = 460 points and ends at 524, where the input bar
    // starts.
    m_table = make<TableView>(Rect(0, 64, screen.width(), screen.height() - 44 - 64));
    m_table->setBackgroundColor(Color::clear());
    m_table->setSeparatorStyle(TableViewSeparatorStyle::None);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    root->addSubview(m_table);
    m_bar = make<MurrexContainView>(Rect(0, screen.height() - 44, screen.width(), 44), this);
    m_bar->textView()->setPlaceholderText("");
    m_bar->setPageControlHide(true);
    root->addSubview(m_bar);
    m_navBar = make<NavigationBar2>();
    m_navBar->setFrame(Rect(0, 0, screen.width(), 64));
    // Styled as every other bar of the app: white title on the blue.
    TWAppUtils::customizeNavigationBar(*m_navBar);
    m_navItem.setTitle(m_peer);
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [this] {
        if (m_context.router)
            m_context.router->hide("HideMediaChatPreview");
    });
    m_navBar->setItems({ &m_navItem });
    root->addSubview(m_navBar);
    // A notification without a TalkMsg, or one from another sender, is ignored; only this peer's
    // messages cause a reload.
    m_observers.observe("nfClientMsgfrommain23", [this](const platform::Notification& n) {
        if (auto* m = n.objectAs<TalkMsg>(); m && fixedText(m->from) == m_peer)
            reloadRecords();
    });
    // The root stores the statuses of the IM acknowledgements first.
    for (const char* name : { "nfReceiveAckoffline", "nfReceiveAck332", "nfClientMsg566", "CLIENTMSGtimeout" })
        m_observers.observe(name, [this](const platform::Notification&) {
            // The block may run after the screen has been destroyed. The weak pointer expires
            // together with m_alive, so it has to be tested before anything is reached through
            // this.
            platform::runOnMain([alive = std::weak_ptr<bool>(m_alive), this] {
                if (!alive.expired())
                    reloadRecords();
            });
        });
    reloadRecords();
}

// Replaces the whole list with what the store returns, so a record or status that was changed only
// in memory does not survive. A store given in the context wins over the shared one; with neither,
// the chat becomes empty.
void MediaChatPreview::reloadRecords()
{
    DB* db = m_context.store ? m_context.store : DB::shared();
    m_records = db ? db->GetTalkMsg(m_peer, TalkMsgTypeTalk) : std::vector<TalkMsg> {};
    rebuild();
}

// Does more than convert: when the recipe asks for a download, it starts one through m_media, and
// this happens again on each rebuild while the recipe still asks. A record without a recipe
// becomes a text bubble on the peer's side showing its raw body.
KXBubbleData::Ref MediaChatPreview::bubbleFor(const TalkMsg& record)
{
    auto recipe = bubbleRecipeForTalkMsg(record, ownAccount());
    int32_t side = recipe ? recipe->side : kBubbleSidePeer;
    int64_t date = record.tick;
    if (recipe && recipe->kind == ChatBubbleRecipe::Kind::Picture) {
        Image image = recipe->thumbnail.file.empty() ? Image() : ChatPictureFiles::loadPicture(recipe->thumbnail.file);
        // Covers both a thumbnail with no file yet and a file that fails to load, so a picture
        // bubble keeps its place with the default image.
        if (image.isNull())
            image = Image::named("pictureDefault.png");
        if (recipe->thumbnail.download)
            m_media->reloadBubbleDataWithMsgID(record.msgId);
        return KXBubbleData::dataWithImage(image.withScale(2.0), date, side, record);
    }
    if (recipe && recipe->kind == ChatBubbleRecipe::Kind::Voice) {
        if (recipe->voiceDownload)
            m_media->loadAudioFileWhileReceiveAudio(std::string(fixedText(record.body)), record.msgId);
        return KXBubbleData::DataWithAudioFileLength(recipe->audioLength, date, side, record);
    }
    return KXBubbleData::dataWithText(recipe ? recipe->text : std::string(fixedText(record.body)), date, side, record);
}

// Makes exactly one bubble per record in the same order, which the row arithmetic depends on.
// Before loadView() there is no table, and only the bubbles are built.
void MediaChatPreview::rebuild()
{
    m_bubbles.clear();
    for (const auto& r : m_records)
        m_bubbles.push_back(bubbleFor(r));
    if (!m_table)
        return;
    m_table->reloadData();
    // The header takes row 0, so the last row number equals the bubble count: three bubbles fill
    // rows 1 to 3. An empty list has no row to scroll to.
    if (!m_bubbles.empty())
        m_table->scrollToRow(IndexPath(0, int(m_bubbles.size())), TableViewScrollPosition::Bottom, false);
}

// An empty chat has no header either, so cellForRow() is not asked for the first record's date
// when there is none. Five bubbles give six rows.
int MediaChatPreview::numberOfRows(TableView&, int)
{
    return m_bubbles.empty() ? 0 : int(m_bubbles.size()) + 1;
}

// Builds a new cell on each call and reuses none. Row r shows bubble r - 1, and the header takes
// its date from the oldest entry in the list, the first record.
Ref<TableViewCell> MediaChatPreview::cellForRow(TableView&, IndexPath path)
{
    if (path.row == 0) {
        auto header = make<KXBubbleHeaderTableViewCell>();
        header->setDate(m_records.front().tick, 0);
        return header;
    }
    auto cell = make<KXBubbleTableViewCell>();
    cell->_showAvatar = true;
    cell->set_data(m_bubbles[size_t(path.row - 1)]);
    cell->setSectionAndRow(path);
    return cell;
}

double MediaChatPreview::heightForRow(TableView&, IndexPath path)
{
    if (path.row == 0)
        return KXBubbleHeaderTableViewCell::height(0);
    return KXBubbleTableViewCell::heightForBubble(*m_bubbles[size_t(path.row - 1)], true);
}

// --- ChatMediaHost

std::string MediaChatPreview::ownAccount() const
{
    return std::string(fixedText(g_settings.account));
}

// Without a router the network counts as up, so sending is not held back in a setup that has none.
bool MediaChatPreview::getNetStatus() const
{
    return m_context.router ? m_context.router->getNetStatus() : true;
}

// Without a router, ids count up from the clock time of the first call times 1000, shared by all
// previews in the process. If that time is 1700000000, the first id is 1700000000001.
uint64_t MediaChatPreview::getMsgID()
{
    static uint64_t fallback = uint64_t(std::time(nullptr)) * 1000;
    return m_context.router ? m_context.router->getMsgID() : ++fallback;
}

// Adds the record to the list in memory and writes nothing to the store; a later reloadRecords()
// shows it only if the store has it by then.
void MediaChatPreview::insertTalkMsg(const TalkMsg& msg)
{
    m_records.push_back(msg);
    rebuild();
}

// An id that is not in the list changes nothing, though the table is still rebuilt and scrolled to
// the end.
void MediaChatPreview::replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record)
{
    for (auto& r : m_records)
        if (r.msgId == msgId)
            r = record;
    rebuild();
}

void MediaChatPreview::setMsgFailedStatusByMsgID(uint64_t msgId)
{
    setBubbleStatus(msgId, ChatMessageStatusFailed);
}

// Takes the first bubble with this id and turns its index into a row by adding 1 for the header.
// The result may be null, which the animation methods absorb: dynamic_cast on null gives null and
// they skip the call.
TableViewCell* MediaChatPreview::GetTableViewCellByMsgID(uint64_t msgID)
{
    for (size_t i = 0; i < m_bubbles.size(); ++i)
        if (m_bubbles[i]->_msgID == msgID)
            return m_table ? m_table->cellForRow(IndexPath(0, int(i) + 1)) : nullptr;
    return nullptr;
}

void MediaChatPreview::setAnimationAndPercent(uint64_t msgId, int32_t percent)
{
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId)))
        cell->setAnimationAndPercent(percent);
}

void MediaChatPreview::stopAnimation(uint64_t msgId)
{
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId)))
        cell->stopAnimation();
}

// Marks the bubble object alone, without reloading the table. rebuild() replaces these objects, so
// the mark is not carried over from the old bubble.
void MediaChatPreview::markResourceDownloadFailed(uint64_t msgId)
{
    for (auto& b : m_bubbles)
        if (b->_msgID == msgId)
            b->_resourceDownloadFailed.assign(1, '1');
}

// Changes the status in m_records only; the store is not written here, and the next
// reloadRecords() takes whatever status the store holds.
void MediaChatPreview::setBubbleStatus(uint64_t msgId, int64_t status)
{
    for (auto& r : m_records)
        if (r.msgId == msgId)
            r.status = status;
    rebuild();
}

void MediaChatPreview::startAudioPlayAnimation(uint64_t msgId, bool peer)
{
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId))) {
        cell->startAudioPlayAnimation();
        if (peer)
            cell->SetAudioUnreadIconHide();
    }
}

void MediaChatPreview::stopAudioPlayAnimation(uint64_t msgId)
{
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId)))
        cell->stopAudioPlayAnimation();
}

// Valid only after loadView(), which creates the bar that owns the overlay.
void MediaChatPreview::setRecordTimeLength(int32_t seconds)
{
    m_bar->audioRecoreAnimationView()->setRecordTimeLength(seconds);
}

void MediaChatPreview::updateRecordTimer()
{
    m_bar->audioRecoreAnimationView()->updateTimer();
}

void MediaChatPreview::showMessage(const std::string& text)
{
    if (m_context.router)
        m_context.router->showMessage(text);
}

// An IM object given in the context wins over the shared one. With neither, nothing is sent and
// the caller gets no sign of it.
void MediaChatPreview::SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form,
    int32_t sceneId, int32_t traceless, int32_t tracelessSeconds)
{
    IMProtocol* im = m_context.im ? m_context.im : IMProtocol::shared();
    if (im)
        im->SendTalkMsg(to, type, body, msgId, form, sceneId, traceless, tracelessSeconds);
}

// --- KXBubbleChatScreen

void MediaChatPreview::setTableScrollEnabled(bool enabled)
{
    if (m_table)
        m_table->setScrollEnabled(enabled);
}

// Removes the first record with this id together with its picture or voice files and its stored
// row. The body and both names are read from the record, so it can be erased only after the files
// and the row are dealt with.
void MediaChatPreview::deleteCellBySection(uint64_t, uint64_t, uint64_t msgID)
{
    DB* db = DB::shared();
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->msgId != msgID)
            continue;
        bool own = fixedText(it->from) == ownAccount();
        if (ChatBodyFormats::mediaTypeByMessage(it->body) == MessageMediaTypePicture)
            ChatPictureFiles::deletePictureByMessage(it->body, own);
        else if (ChatBodyFormats::mediaTypeByMessage(it->body) == MessageMediaTypeVoice)
            ChatPictureFiles::deleteAudioByMessage(it->body, own);
        if (db)
            db->DelTalkMsg(fixedText(it->from), fixedText(it->to), msgID, TalkMsgTypeTalk);
        // erase() invalidates the iterator, so the loop has to end here before it is advanced
        // again.
        m_records.erase(it);
        break;
    }
    rebuild();
}

void MediaChatPreview::transferMessageBySection(uint64_t, uint64_t, uint64_t msgID, const std::string&, bool)
{
    // The failed message goes; the bubble's resend then sends its body anew.
    DB* db = DB::shared();
    // The predicate also deletes the stored row, as it runs once for each record. Unlike
    // deleteCellBySection(), it leaves picture and voice files alone, because the resent body
    // still refers to them.
    std::erase_if(m_records, [&](const TalkMsg& m) {
        if (m.msgId == msgID && db)
            db->DelTalkMsg(fixedText(m.from), fixedText(m.to), msgID, TalkMsgTypeTalk);
        return m.msgId == msgID;
    });
    rebuild();
}

// Opens the viewer for the first record with this id. Nothing happens without a router or a
// matching record.
void MediaChatPreview::scanTalkPictures(uint64_t msgID)
{
    for (const auto& r : m_records) {
        if (r.msgId != msgID || !m_context.router)
            continue;
        m_context.router->show("ShowPictureViewController", ScreenArgs { msgID, std::string(fixedText(r.body)), fixedText(r.from) == ownAccount(), fixedString(r.from), fixedString(r.to) });
        return;
    }
}

// --- input bar

void MediaChatPreview::placeBar(double bottom)
{
    // The argument is the y of the bar's lower edge, and the table shrinks to end at the bar's
    // top. With the panel open on a screen 568 high, bottom is 373: a 44-point bar moves to 329
    // and the table is 373 - 44 - 64 = 265 high.
    Rect f = m_bar->frame();
    m_bar->setFrame(Rect(f.x(), bottom - f.height(), f.width(), f.height()));
    m_table->setFrame(Rect(0, 64, view()->bounds().width(), bottom - f.height() - 64));
}

void MediaChatPreview::multiMediaBtnClick(Control*)
{
    Rect screen = Screen::main().bounds();
    // A second tap would otherwise leave the earlier panel in the view beneath the new one, no
    // longer reachable through the bar.
    if (auto* old = m_bar->multiMediaContentView())
        old->removeFromSuperview();
    m_bar->setMultiMediaContentView(make<MultiMediaContentView>(Rect(0, screen.height() - 195, screen.width(), 195), m_bar.get(), false));
    auto* panel = m_bar->multiMediaContentView();
    view()->addSubview(panel->ref());
    placeBar(screen.height() - 195);
}

// The superview test makes repeated calls harmless, so the picture actions can call this whether
// or not the panel is open. The bar returns to the bottom only if a panel was really removed.
void MediaChatPreview::removeMultiMediaViewFromSelfView(bool)
{
    if (auto* panel = m_bar->multiMediaContentView(); panel && panel->superview()) {
        panel->removeFromSuperview();
        placeBar(view()->bounds().height());
    }
}

void MediaChatPreview::addAudioRecoreAnimateView()
{
    m_media->addAudioRecoreAnimateView();
    auto* overlay = m_bar->audioRecoreAnimationView();
    // The bar keeps the overlay between recordings, so it may still be in the view; it is then
    // raised instead of being added again.
    if (overlay->superview())
        view()->bringSubviewToFront(overlay);
    else
        view()->addSubview(overlay->ref());
}

void MediaChatPreview::removeAudioRecoreAnimateView()
{
    m_bar->audioRecoreAnimationView()->removeFromSuperview();
}

void MediaChatPreview::pickPictureAction()
{
    removeMultiMediaViewFromSelfView(false);
    m_picker->pickFromLibrary();
}

void MediaChatPreview::takePictureAction()
{
    removeMultiMediaViewFromSelfView(false);
    m_picker->takeWithCamera();
}

}
