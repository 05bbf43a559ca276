// The chat screen's table: a record's bubble, the day sections, the pages of
// earlier messages, the cells and their heights, and finding a bubble by its
// message.
#include "Classes/chat/screens/TalkView.h"

#include "Classes/chat/input/ChatBubbleBuilder.h"
#include "Classes/chat/messages/KXBubbleSystemTipTableViewCell.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/HeadImages.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {
// Turns the records of the open chat into table rows. bubbleDataWithTalkMsg makes a bubble from a
// record, insertTalkMsg puts it into the flat _chatArray, and reloadData cuts that array into the
// day sections of _bubbleSection, which the table callbacks read. _msgList keeps the records
// themselves and can be longer, because a record that yields no bubble stays there. Code that
// changes _chatArray must bring _bubbleSection in line before the table asks for rows again. Row 0
// of a section is its date header, so bubble j sits in row j + 1.
bool usesTipCell(const KXBubbleData& b)
{
    const std::string& t = b._mediaType;
    return t == BubbleMediaType::Gift || t == BubbleMediaType::Warning || t == BubbleMediaType::SceneTip || t == BubbleMediaType::GroupTip;
}
}

// Returns null when the record has no recipe, so callers check the result. Although const, the
// call can start downloads through m_media, so rebuilding a bubble is not free of side effects.
KXBubbleData::Ref TalkView::bubbleDataWithTalkMsg(const TalkMsg& msg) const
{
    auto recipe = bubbleRecipeForTalkMsg(msg, ownAccount());
    if (!recipe)
        return nullptr;
    const ChatBubbleRecipe& r = *recipe;
    KXBubbleData::Ref b;
    switch (r.kind) {
    case ChatBubbleRecipe::Kind::Text:
        b = KXBubbleData::dataWithText(r.text, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::Traceless:
        // The factory takes its own media code: 2 for a picture, 3 for a voice message and 1 for
        // the rest.
        b = KXBubbleData::dataWithWuHenMediaType(r.mediaType == MessageMediaTypePicture ? 2 : r.mediaType == MessageMediaTypeVoice ? 3 : 1,
            r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::Picture: {
        // A missing or broken picture shows the default picture.
        ThumbnailLookup shown = r.thumbnail;
        // Set on a copy, so the recipe keeps its own lookup; its download flag is read from the
        // original below.
        shown.placeholder = true;
        Image image = thumbnailImage(shown);
        if (r.thumbnail.download)
            m_media->reloadBubbleDataWithMsgID(msg.msgId);
        b = KXBubbleData::dataWithImage(image, r.date, r.side, msg);
        break;
    }
    case ChatBubbleRecipe::Kind::Voice:
        if (r.voiceDownload)
            m_media->loadAudioFileWhileReceiveAudio(fixedString(msg.body), msg.msgId);
        b = KXBubbleData::DataWithAudioFileLength(r.audioLength, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::Gift:
        b = KXBubbleData::DataWithGift(r.gift, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::WarnType:
        b = KXBubbleData::DataWithWarnType(r.warnType, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::SceneStart:
        b = KXBubbleData::DataWithSceneID(r.sceneId, r.date, r.side, msg);
        break;
    case ChatBubbleRecipe::Kind::ClusterTip:
        b = KXBubbleData::DataWithClusterTip(r.date, r.side, msg);
        break;
    }
    // A one-to-one peer's bubbles carry the peer's head (or the default head).
    if (b && r.side == kBubbleSidePeer && _talkMode == ChatScreenModeSingle && b->_avatar.isNull())
        b->_avatar = loadHeadImage(&_buddyInfo);
    // A group member's bubbles carry that member's head.
    if (b && r.side == kBubbleSidePeer && _talkMode != ChatScreenModeSingle && b->_avatar.isNull() && talkViewHooks().memberHeadImage)
        b->_avatar = talkViewHooks().memberHeadImage(_clusterInfo.clusterId, fixedString(msg.from));
    return b;
}

// With append the sections are rebuilt and the table jumps to the end at once. Without it the
// bubble goes to the front of _chatArray and nothing else happens, so a caller can add a whole
// page and reload once. Neither way touches _msgList; that is the caller's part.
void TalkView::insertTalkMsg(const TalkMsg& msg, bool append)
{
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(msg);
    if (!bubble)
        return;
    if (!append) {
        _chatArray.insert(_chatArray.begin(), bubble);
        return;
    }
    _chatArray.push_back(bubble);
    reloadData();
    scrollToBottom();
}

// Precondition: `at` is the index in _msgList of the record that is to follow msg, so it must be
// below the list's size.
void TalkView::insertEarlierTalkMsg(const TalkMsg& msg, size_t at)
{
    // Stored below the pages shown so far: the page that reaches it shows it.
    if (m_source && !m_pager.inserted(*m_source, msg))
        return;
    // Copied before the insert, which shifts the elements and may reallocate the list; a reference
    // would then no longer name the following record.
    TalkMsg next = _msgList[at];
    _msgList.insert(_msgList.begin() + ptrdiff_t(at), msg);
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(msg);
    if (!bubble)
        return;
    // The position is looked up again because indices of _msgList and _chatArray differ once a
    // record has no bubble. Sender and id are compared together, since both sides may use the same
    // id.
    auto before = std::find_if(_chatArray.begin(), _chatArray.end(),
        [&](const KXBubbleData::Ref& b) { return b->_msgID == next.msgId && b->_fromName == fixedText(next.from); });
    _chatArray.insert(before, bubble);
    reloadData();
    scrollToBottom();
}

// Rebuilds _bubbleSection from scratch; its entries share the bubbles of _chatArray rather than
// copying them. Three bubbles, two from one day and one from the next, give sections of 2 and 1,
// which the table shows as 3 and 2 rows.
void TalkView::reloadData()
{
    std::vector<int64_t> dates;
    dates.reserve(_chatArray.size());
    for (auto& b : _chatArray)
        dates.push_back(b->_date);
    _bubbleSection.clear();
    for (auto& run : daySections(dates)) {
        auto& section = _bubbleSection.emplace_back();
        for (size_t i : run)
            section.push_back(_chatArray[i]);
    }
    // The sections above are rebuilt even when the table is not ready, so they are current once it
    // gets its data source.
    if (m_tableView && m_tableView->dataSource())
        m_tableView->reloadData();
}

void TalkView::scrollToBottom()
{
    if (!m_tableView || _bubbleSection.empty() || !m_tableView->dataSource())
        return;
    int last = int(_bubbleSection.size()) - 1;
    // The bubble count is itself the last row index, because the header takes row 0: a section of
    // 4 bubbles has rows 0 to 4.
    m_tableView->scrollToRow(IndexPath::forRow(int(_bubbleSection[size_t(last)].size()), last), TableViewScrollPosition::Bottom, false);
}

void TalkView::ThreadMore()
{
    if (!m_source || !m_pager.hasMore())
        return;
    TalkPager::Page page = m_pager.more(*m_source, pageFilter());
    removeAllInviladeMessages(page.dropped);
    if (page.records.empty())
        return;
    const size_t count = page.records.size();
    // The records go in front as one block, still oldest first, so indices 0 to count - 1 are the
    // new ones in the loop below.
    _msgList.insert(_msgList.begin(), std::make_move_iterator(page.records.begin()), std::make_move_iterator(page.records.end()));
    // Runs from the newest new record to the oldest, because each bubble is put at the front. With
    // three records the order is 2, 1, 0, which leaves 0, 1, 2 in _chatArray.
    for (size_t i = count; i-- > 0;) {
        insertTalkMsg(_msgList[i], false);
        TalkMsg& record = _msgList[i];
        // Marks the peer's records as read now that they are shown. A record with a totalTime of 1
        // or more is left unread and gets no receipt here, and a played voice message keeps its
        // own status.
        if (_talkMode == ChatScreenModeSingle && fixedText(record.from) == fixedText(_buddyInfo.username)
            && record.status != ChatMessageStatusRead && record.status != ChatMessageStatusVoicePlayed && record.totalTime < 1) {
            record.status = ChatMessageStatusRead;
            _chatArray.front()->_status = ChatMessageStatusRead;
            // The receipt travels as an ordinary talk message whose body is the command: message
            // 42 gives "CMD[[Read:42]]".
            std::string receipt = "CMD[[Read:" + std::to_string(record.msgId) + "]]";
            std::string peer = fixedString(_buddyInfo.username);
            if (imSendTalkMsg)
                imSendTalkMsg(peer, TalkMsgTypeTalk, receipt, nextMsgId(), 1, record.sceneId, 0, 0);
            if (m_context.store)
                m_context.store->SetTalkMsgStatus(peer, record.msgId, ChatMessageStatusRead);
        }
    }
    reloadMoreData();
}

// Reloads after an earlier page and keeps the reader's place instead of jumping to the end. The
// new bubbles are found by comparing message ids before and after, so the ids must be gathered
// before reloadData replaces the sections.
void TalkView::reloadMoreData()
{
    std::vector<uint64_t> before;
    for (auto& section : _bubbleSection)
        for (auto& b : section)
            before.push_back(b->_msgID);
    reloadData();
    // Overwritten at each match, so it ends on the last new bubble, the one right above the
    // messages that were shown before.
    std::optional<std::pair<int, int>> lastNew; // (j, i)
    for (size_t i = 0; i < _bubbleSection.size(); ++i)
        for (size_t j = 0; j < _bubbleSection[i].size(); ++j)
            if (std::find(before.begin(), before.end(), _bubbleSection[i][j]->_msgID) == before.end())
                lastNew = { int(j), int(i) };
    if (!m_tableView || !m_tableView->dataSource())
        return;
    if (lastNew) {
        auto [j, i] = *lastNew;
        // Both row counts include the header: 4 bubbles count as 5 rows. A missing next section is
        // passed as 0, which differs from an existing one, whose count is at least 1.
        int rows = int(_bubbleSection[size_t(i)].size()) + 1;
        int nextRows = size_t(i + 1) < _bubbleSection.size() ? int(_bubbleSection[size_t(i + 1)].size()) + 1 : 0;
        TableRow target = keepPlaceTarget(j, i, rows, nextRows);
        m_tableView->scrollToRow(IndexPath::forRow(target.row, target.section), TableViewScrollPosition::Top, false);
    }
    _reloading = false;
    m_refreshHeaderView->murrexRefreshScrollViewDataSourceDidFinishedLoading(*m_tableView);
}

void TalkView::murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView&)
{
    // Set before the load is posted. Loading the last page turns hasMore() false, and this flag
    // then keeps the scroll callbacks from clearing the inset until reloadMoreData has finished.
    _reloading = true;
    std::weak_ptr<bool> alive = m_alive;
    // The load runs in a later pass of the main loop, when the screen may be gone; `alive` is
    // tested before any member is touched.
    platform::RunLoop::main().post([this, alive] {
        if (!alive.expired())
            ThreadMore();
    });
}

void TalkView::scrollViewDidScroll(ScrollView& scrollView)
{
    if (m_pager.hasMore()) {
        m_refreshHeaderView->murrexRefreshScrollViewDidScroll(scrollView);
    } else if (!_reloading) {
        // With no earlier page left the pull-down header has no use, so the space held for it is
        // given back.
        scrollView.setContentInset(EdgeInsets(0, 0, 0, 0));
    }
    // The cast passes over cells of other types, such as the date headers.
    for (TableViewCell* cell : m_tableView->visibleCells())
        if (auto* bubble = dynamic_cast<KXBubbleTableViewCell*>(cell))
            bubble->setBubbleImageNormal();
    reloadDownloadFailedResource();
}

void TalkView::scrollViewDidEndDecelerating(ScrollView& scrollView)
{
    if (m_pager.hasMore())
        m_refreshHeaderView->murrexRefreshScrollViewDidEndDragging(scrollView);
    else if (!_reloading)
        scrollView.setContentInset(EdgeInsets(0, 0, 0, 0));
}

void TalkView::scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate)
{
    // A drag that ends without deceleration is followed by no end-of-deceleration call, so that
    // handler is run directly; otherwise a slow pull would not reach the refresh header.
    if (!willDecelerate)
        scrollViewDidEndDecelerating(scrollView);
    m_containView->textView()->resignFirstResponder();
    m_containView->removeViewsFromSuperViewWithNoAnimation();
}

int TalkView::numberOfSections(TableView&)
{
    return int(_bubbleSection.size());
}

// One more than the bubbles, for the date header. A section past the end has 0 rows.
int TalkView::numberOfRows(TableView&, int section)
{
    return section < int(_bubbleSection.size()) ? int(_bubbleSection[size_t(section)].size()) + 1 : 0;
}

Ref<TableViewCell> TalkView::cellForRow(TableView& table, IndexPath path)
{
    // The section is indexed unchecked, so path must come from the current sections. They are
    // built from runs of at least one date, which lets the header read front().
    auto& section = _bubbleSection[size_t(path.section)];
    if (path.row == 0) {
        auto cell = std::static_pointer_cast<KXBubbleHeaderTableViewCell>(table.dequeueReusableCell(kHeaderCell));
        cell->setDate(section.front()->_date, uint64_t(path.section));
        return cell;
    }
    KXBubbleData::Ref bubble = section[size_t(path.row - 1)];
    if (usesTipCell(*bubble)) {
        // The casts here are unchecked: each reuse identifier must stay registered with the cell
        // class it is cast to. One identifier serves all four tip media types.
        auto cell = std::static_pointer_cast<KXBubbleSystemTipTableViewCell>(table.dequeueReusableCell(kGiftCell));
        cell->setBackgroundColor(Color::clear());
        cell->setDataInternal(bubble);
        cell->setSectionAndRow(path);
        return cell;
    }
    auto cell = std::static_pointer_cast<KXBubbleTableViewCell>(table.dequeueReusableCell(kBubbleCell));
    cell->setBackgroundColor(Color::clear());
    cell->_showAvatar = true;
    cell->setDataInternal(bubble);
    cell->setSectionAndRow(path);
    return cell;
}

// Must choose by the same usesTipCell test as cellForRow, or a cell would get the height of the
// other kind.
double TalkView::heightForRow(TableView&, IndexPath path)
{
    if (path.row == 0)
        return KXBubbleHeaderTableViewCell::height();
    const KXBubbleData& b = *_bubbleSection[size_t(path.section)][size_t(path.row - 1)];
    if (usesTipCell(b))
        return KXBubbleSystemTipTableViewCell::heightForBubble(b);
    double content = b._view ? b._view->frame().height() : 0;
    // With insets of 5 and 5, content 20 high gives 20 + 10 + 18 = 48. A bubble without a view
    // comes to 28 and is raised to the minimum of 40.
    return std::max(40.0, content + b._insets.top + b._insets.bottom + 18);
}

// Resizes the content view in place and keeps its origin. heightForRow reads that view's frame, so
// the table is reloaded afterwards to pick up the new height. Bubbles without a view are passed
// over.
void TalkView::reloadTalkViewHtmlBubbleWithMsgID(uint64_t msgID, Size newSize)
{
    auto resize = [&](const KXBubbleData::Ref& b) {
        Rect f = b->_view->frame();
        b->_view->setFrame({ f.x(), f.y(), newSize.width, newSize.height });
    };
    auto matches = [msgID](const KXBubbleData::Ref& b) { return b && b->_msgID == msgID && b->_view; };
    if (auto it = std::find_if(_chatArray.begin(), _chatArray.end(), matches); it != _chatArray.end())
        resize(*it);
    for (auto& section : _bubbleSection)
        if (auto it = std::find_if(section.begin(), section.end(), matches); it != section.end())
            resize(*it);
    if (m_tableView && m_tableView->dataSource())
        m_tableView->reloadData();
}

// The first bubble with the id wins, whichever side sent it; the overload taking a bubble compares
// pointers and is exact. The third bubble of the second section gives section 1, row 3.
std::optional<IndexPath> TalkView::indexPathOfBubble(uint64_t msgId) const
{
    for (size_t s = 0; s < _bubbleSection.size(); ++s)
        for (size_t j = 0; j < _bubbleSection[s].size(); ++j)
            if (_bubbleSection[s][j]->_msgID == msgId)
                return IndexPath::forRow(int(j + 1), int(s));
    return std::nullopt;
}

std::optional<IndexPath> TalkView::indexPathOfBubble(const KXBubbleData* bubble) const
{
    for (size_t s = 0; s < _bubbleSection.size(); ++s)
        for (size_t j = 0; j < _bubbleSection[s].size(); ++j)
            if (_bubbleSection[s][j].get() == bubble)
                return IndexPath::forRow(int(j + 1), int(s));
    return std::nullopt;
}

// The side is tested as well as the id, because a peer's message may carry the same one.
KXBubbleData* TalkView::ownBubbleById(uint64_t msgId) const
{
    for (auto& b : _chatArray)
        if (b->_msgID == msgId && b->_type == BubbleSideOwn)
            return b.get();
    return nullptr;
}

bool TalkView::isOwnRecord(const TalkMsg& record, uint64_t msgId) const
{
    return record.msgId == msgId && fixedText(record.from) == ownAccount();
}

bool TalkView::isRecordOf(const TalkMsg& record, const KXBubbleData& bubble)
{
    return record.msgId == bubble._msgID && fixedText(record.from) == bubble._fromName;
}

KXBubbleData* TalkView::bubbleById(uint64_t msgId) const
{
    for (auto& b : _chatArray)
        if (b->_msgID == msgId)
            return b.get();
    return nullptr;
}

// Null when no bubble has the id or there is no table, so callers test the result before using the
// cell.
TableViewCell* TalkView::GetTableViewCellByMsgID(uint64_t msgID)
{
    auto path = indexPathOfBubble(msgID);
    if (!path || !m_tableView)
        return nullptr;
    return m_tableView->cellForRow(*path);
}

void TalkView::setTableScrollEnabled(bool enabled)
{
    if (m_tableView)
        m_tableView->setScrollEnabled(enabled);
}

void TalkView::endEditing()
{
    if (m_containView)
        m_containView->textView()->resignFirstResponder();
}

}
