// Fuzz target for what discovery reads from the service: the ranking
// replies (rankings, pages with their people, the random-chat entry) and
// the people-list reply of a scene, the friend search's reply, the map
// provider's coordinate conversion, the tagged reply of the online /
// invisible switch; and the shake texts' archive file.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/discover-fuzz.
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/NearByFilterViewController.h"
#include "Classes/discover/RankEntities.h"
#include "Classes/discover/SceneFriendInfoListXmlParser.h"
#include "Classes/discover/ShakeXMLModel.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/KeyedArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    UserNameCipher cipher { [](std::string_view hex) { return std::string(hex.substr(0, 8)); },
        [](std::string_view text) { return std::string(text); } };
    if (auto tree = parseReplyDictionary(input)) {
        if (auto page = RankItemRootEntity::fromDictionary(*tree, cipher))
            RankItemRootEntity::fromDictionary(page->toDictionary(cipher), cipher);
        if (auto chat = RandomChatEntity::fromDictionary(*tree))
            RandomChatEntity::fromDictionary(chat->toDictionary());
        if (const auto* ranks = valueAtPath(*tree, "result.ranklist.ranksArray"); ranks && ranks->array())
            for (const auto& rank : *ranks->array())
                if (rank.dictionary())
                    RankListEntity::fromDictionary(*rank.dictionary());
    }
    SceneFriendInfoListXmlParser parser([](std::string_view hex) { return std::string(hex.substr(0, 11)); });
    parser.BSInitParser(input, 0);
    parser.getAllServerArray();
    peopleReplyProfile(input);
    readFriendSearchReply(input, [](std::string_view hex) { return std::string(hex); }, [](const std::string&) { return std::string(); });
    readMapConversionReply(input);
    return_val visibility;
    fillReturnVal(visibility, input, true);
    if (auto archived = platform::unarchiveObjectWithData(input))
        if (auto texts = ShakeObject::decode(*archived))
            ShakeObject::decode(texts->encode());
    return 0;
}
