// The one front of the search core: holds the application's search tree,
// joins a contact's numbers into the core's "a/b/" text, loads the bundled
// polyphones, and turns the core's results into id lists, pinyin with match
// positions and the one matched number. Used from one thread at a time
// (T9SearchManager is its only user and serialises its calls).
#pragma once

#include "Classes/contacts/SearchCore.h"

#include <string>
#include <vector>

namespace murrex {

class SearchCoreManager {
public:
    static SearchCoreManager& share();
    SearchCoreManager();

    void SetMatchFunction(const std::string& keyMap);
    void AddContact(int64_t id, const std::string& name, const std::vector<std::string>& phones);
    void ReplaceContact(int64_t id, const std::string& name, const std::vector<std::string>& phones);
    void DeleteContact(int64_t id);

    void SearchDefault(const std::string& text, const std::vector<int64_t>* searchArray,
        std::vector<int64_t>& nameMatch, std::vector<int64_t>* phoneMatch);
    void Search(const std::string& text, const std::vector<int64_t>* searchArray,
        std::vector<int64_t>& nameMatch, std::vector<int64_t>* phoneMatch);
    void SearchWithFunc(const std::string& keyMap, const std::string& text, const std::vector<int64_t>* searchArray,
        std::vector<int64_t>& nameMatch, std::vector<int64_t>* phoneMatch);

    // The pinyin of a name-matched entry and the positions of its matched letters.
    bool GetPinYin(int64_t id, std::string& pinYin, std::vector<int64_t>* matchPos);
    // The one number of a number-matched entry that holds the match, and the
    // match's positions within it.
    bool GetPhoneNum(int64_t id, std::vector<std::string>& phone, std::vector<std::vector<int64_t>>& matchPos);
    // GetPinYin's and GetPhoneNum's answers for an entry of this name or
    // these numbers that `text` found, worked out from them alone: the
    // tree need not hold the entry, nor have searched `text` last.
    void PinYinOfMatch(const std::string& text, const std::string& name, std::string& pinYin, std::vector<int64_t>* matchPos);
    void PhoneNumOfMatch(const std::string& text, const std::vector<std::string>& phones, std::vector<std::string>& phone,
        std::vector<std::vector<int64_t>>& matchPos);
    static void ChangeToOranagePhones(const std::u16string& phones, const std::vector<int64_t>& matchPos,
        std::vector<std::string>& phoneArray, std::vector<std::vector<int64_t>>& matchPosArray);

    void Reset();

private:
    static std::u16string joinPhones(const std::vector<std::string>& phones);
    // The tree's query set to `text` unless it holds it already.
    void UseQuery(const std::string& text);
    void PinYinOfTree(std::string& pinYin);

    contacts::SearchTree m_tree;
    std::string m_matchFunction;
    std::u16string m_pinyin;
    // The text the tree's query was last set from.
    std::string m_query;
};

}
