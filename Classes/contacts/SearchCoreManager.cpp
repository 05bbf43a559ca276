/*
 * Converts between the application's UTF-8 strings and the UTF-16 search tree. Contacts go in with
 * their numbers joined into one text. A search yields ids, and follow-up calls turn an id, or a
 * bare name or number list, into display text with match positions. Those follow-ups read the
 * query the tree currently holds, so ask for an id's details before a call with a different text
 * replaces it. The key map also persists from one search to the next.
 */
#include "Classes/contacts/SearchCoreManager.h"

#include "Classes/contacts/Utf16.h"

#include <algorithm>

namespace murrex {

namespace {

constexpr char16_t kSeparateWord = u'/';

}

SearchCoreManager& SearchCoreManager::share()
{
    static SearchCoreManager manager;
    return manager;
}

// The polyphone table is process-wide and loads once, so constructing a second manager while it is
// loaded adds nothing.
SearchCoreManager::SearchCoreManager()
{
    contacts::LoadPolyphonesFromText(contacts::BundledPolyphoneText());
}

void SearchCoreManager::SetMatchFunction(const std::string& keyMap)
{
    // Setting the map makes the tree drop the earlier results it narrows from, so an unchanged map
    // is not passed on: typing "2", then "26" under one map can still narrow.
    if (keyMap == m_matchFunction)
        return;
    m_matchFunction = keyMap;
    m_tree.SetKeyMap(contacts::utf16FromUtf8(keyMap));
}

// A separator follows the last number too: "123" and "456" become "123/456/".
// ChangeToOranagePhones finds where a number ends by it. No phones give an empty text.
std::u16string SearchCoreManager::joinPhones(const std::vector<std::string>& phones)
{
    std::u16string joined;
    for (const auto& phone : phones) {
        joined += contacts::utf16FromUtf8(phone);
        joined += kSeparateWord;
    }
    return joined;
}

void SearchCoreManager::AddContact(int64_t id, const std::string& name, const std::vector<std::string>& phones)
{
    m_tree.Add(id, contacts::utf16FromUtf8(name), joinPhones(phones));
}

void SearchCoreManager::ReplaceContact(int64_t id, const std::string& name, const std::vector<std::string>& phones)
{
    m_tree.Replace(id, contacts::utf16FromUtf8(name), joinPhones(phones));
}

void SearchCoreManager::DeleteContact(int64_t id)
{
    m_tree.Remove(id);
}

// Searches under whichever key map was set last. A null phoneMatch leaves numbers out of the
// search.
void SearchCoreManager::SearchDefault(const std::string& text, const std::vector<int64_t>* searchArray,
    std::vector<int64_t>& nameMatch, std::vector<int64_t>* phoneMatch)
{
    nameMatch.clear();
    if (phoneMatch)
        phoneMatch->clear();
    // Recorded so that UseQuery can tell the tree already holds this text.
    m_query = text;
    m_tree.Search(contacts::utf16FromUtf8(text), searchArray, nameMatch, phoneMatch);
}

void SearchCoreManager::Search(const std::string& text, const std::vector<int64_t>* searchArray,
    std::vector<int64_t>& nameMatch, std::vector<int64_t>* phoneMatch)
{
    // The empty map makes letters compare as letters again after a dial pad search.
    SetMatchFunction("");
    SearchDefault(text, searchArray, nameMatch, phoneMatch);
}

void SearchCoreManager::SearchWithFunc(const std::string& keyMap, const std::string& text,
    const std::vector<int64_t>* searchArray, std::vector<int64_t>& nameMatch, std::vector<int64_t>* phoneMatch)
{
    SetMatchFunction(keyMap);
    SearchDefault(text, searchArray, nameMatch, phoneMatch);
}

bool SearchCoreManager::GetPinYin(int64_t id, std::string& pinYin, std::vector<int64_t>* matchPos)
{
    // Asked of every name match of a search: the buffers are kept, and a
    // pinyin of plain letters (nearly all) is copied as it is.
    bool found = m_tree.BuildPinyin(id, m_pinyin, matchPos, nullptr);
    PinYinOfTree(pinYin);
    return found;
}

void SearchCoreManager::PinYinOfTree(std::string& pinYin)
{
    // Below 0x80 a UTF-16 unit and its UTF-8 byte have the same value, so narrowing each unit is
    // already the right encoding.
    if (std::all_of(m_pinyin.begin(), m_pinyin.end(), [](char16_t c) { return c < 0x80; }))
        pinYin.assign(m_pinyin.begin(), m_pinyin.end());
    else
        pinYin = contacts::utf8FromUtf16(m_pinyin);
}

void SearchCoreManager::UseQuery(const std::string& text)
{
    if (text == m_query)
        return;
    m_query = text;
    m_tree.SetQuery(contacts::utf16FromUtf8(text));
}

void SearchCoreManager::PinYinOfMatch(const std::string& text, const std::string& name, std::string& pinYin, std::vector<int64_t>* matchPos)
{
    UseQuery(text);
    m_tree.PinyinOfName(contacts::utf16FromUtf8(name), m_pinyin, matchPos);
    PinYinOfTree(pinYin);
}

void SearchCoreManager::PhoneNumOfMatch(const std::string& text, const std::vector<std::string>& phones, std::vector<std::string>& phone,
    std::vector<std::vector<int64_t>>& matchPos)
{
    phone.clear();
    matchPos.clear();
    UseQuery(text);
    const std::u16string joined = joinPhones(phones);
    std::vector<int64_t> positions;
    m_tree.MatchNumberText(joined, &positions);
    ChangeToOranagePhones(joined, positions, phone, matchPos);
}

bool SearchCoreManager::GetPhoneNum(int64_t id, std::vector<std::string>& phone, std::vector<std::vector<int64_t>>& matchPos)
{
    phone.clear();
    matchPos.clear();
    std::u16string text;
    std::vector<int64_t> positions;
    bool found = m_tree.MatchNumber(id, text, &positions);
    ChangeToOranagePhones(text, positions, phone, matchPos);
    return found;
}

// Cuts out the one number around the match and rebases the positions onto it. With "123/456/" and
// positions 5, 6, start stops at 3 and end at 7, giving "456" with 1, 2. Positions must ascend,
// since just the first and last are used to find the bounds. Results are appended, so callers
// clear both lists first.
void SearchCoreManager::ChangeToOranagePhones(const std::u16string& phones, const std::vector<int64_t>& matchPos,
    std::vector<std::string>& phoneArray, std::vector<std::vector<int64_t>>& matchPosArray)
{
    // A match that did not occur leaves both lists empty.
    if (matchPos.empty())
        return;
    // Walks back to the separator before the number. The first number has none, so start ends at
    // -1 and start + 1 is still its first character.
    int64_t start = matchPos.front();
    while (start >= 0 && start < static_cast<int64_t>(phones.size()) && phones[static_cast<size_t>(start)] != kSeparateWord)
        --start;
    if (start >= static_cast<int64_t>(phones.size()))
        start = -1;
    int64_t end = matchPos.back();
    while (end >= 0 && end < static_cast<int64_t>(phones.size()) && phones[static_cast<size_t>(end)] != kSeparateWord)
        ++end;
    // Keeps end within the text when no separator follows the last position.
    end = std::min<int64_t>(std::max<int64_t>(end, 0), static_cast<int64_t>(phones.size()));
    // A lone position on a separator leaves start and end equal, and no number is reported.
    if (end < start + 1)
        return;
    phoneArray.push_back(contacts::utf8FromUtf16(phones.substr(static_cast<size_t>(start + 1), static_cast<size_t>(end - start - 1))));
    std::vector<int64_t> relative;
    for (int64_t p : matchPos)
        relative.push_back(p - (start + 1));
    matchPosArray.push_back(std::move(relative));
}

void SearchCoreManager::Reset()
{
    m_matchFunction.clear();
    m_query.clear();
    m_tree.Clear();
}

}
